// The list of products and labour items by description.
#pragma once

#include "core/requests.h"

namespace gw {

void ProductsListWith(FormProcedure productForm);

}  // namespace gw
