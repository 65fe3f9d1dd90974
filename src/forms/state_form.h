// The update form of the STATE file: a state's code and its full name. The plain form of the
// update protocol, with the state code as its unique key; the tax rate is not on the form.
#pragma once

#include "core/records.h"
#include "forms/form_protocol.h"

namespace gw {

void StateForm();

class StateFormProcedure final : public RecordForm<StateRecord> {
 public:
  StateFormProcedure();

 protected:
  const layout::Screen& Layout() const override;
  void BindFields(ScreenHandle& screen) override;
};

}  // namespace gw
