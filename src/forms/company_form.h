// The update form of the COMPANY file: the shop's own name, address and contact. The plain
// form of the update protocol; COM:NAMEKEY allows duplicates, so it has no duplicate-key path,
// and COM:ZIP and COM:TAX are written back as they stand.
#pragma once

#include "core/records.h"
#include "forms/form_protocol.h"

namespace gw {

void CompanyForm();

class CompanyFormProcedure final : public RecordForm<CompanyRecord> {
 public:
  CompanyFormProcedure();

 protected:
  const layout::Screen& Layout() const override;
  void BindFields(ScreenHandle& screen) override;
};

}  // namespace gw
