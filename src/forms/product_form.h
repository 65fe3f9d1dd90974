// The update form of the PRODUCT file: parts and labour items.
#pragma once

namespace gw {
void ProductForm();
}  // namespace gw
