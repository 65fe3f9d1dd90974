// The list of products and labour items by description.
#pragma once

namespace gw {
void ProductsList();
}  // namespace gw
