// The update form of the COMPANY file: the shop's own name, address, contact and tax rate.
#pragma once

namespace gw {
void CompanyForm();
}  // namespace gw
