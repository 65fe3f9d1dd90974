// ProductForm: the update form of PRODUCT, the plain protocol with automatic item numbers.
// The item number stays editable, so a product may be renumbered; a number that another
// product has is refused as a duplicate key. The product fields that are not on the form
// (stock available, supplier, tax amount, phones) are written back as they stand.
#include "forms/product_form.h"

#include "core/records.h"
#include "forms/form_layout.h"
#include "forms/form_protocol.h"

namespace gw {
namespace {

namespace L = layout;
namespace F = form_layout;

constexpr int kOkField = 8;
constexpr int kCancelField = 9;

constexpr L::Element kProductElements[] = {
    L::Attribute{F::kBackground},
    F::Banner(2, 7),
    F::Prompt(4, 6, "Item Number:"),
    F::Field(4, 19, L::BoundShort(), "n_5"),  // five columns: item numbers run to 32767
    F::Prompt(5, 6, "Description:"),
    F::Field(5, 19, L::BoundText(20), "s20"),
    F::Prompt(6, 7, "Unit Price:"),
    F::Field(6, 19, L::BoundPacked(5, 2), "n$10.2"),
    F::Prompt(7, 14, "Tax:"),
    F::Field(7, 22, L::BoundPacked(5, 2), "n7.2"),
    F::Prompt(8, 12, "Labor:"),
    F::Field(8, 19, L::BoundPacked(5, 2), "n$10.2"),
    F::Prompt(9, 10, "On Hand:"),
    F::Field(9, 19, L::BoundPacked(3, 0), "n_4"),
    F::OkButton(11, 9, "  &Ok  |"),
    F::CancelButton(11, 23, "  &Cancel  |"),
};
constexpr L::Screen kProductScreen{F::Window(13, 41), kProductElements};

FormConstants productConstants() {
  FormConstants c;
  c.file = &PRODUCT;
  c.positionKey = &PRO_ITEMKEY;
  c.duplicateKey = &PRO_ITEMKEY;
  c.duplicateLabel = "Pro:ItemNumber";
  c.okField = kOkField;
  c.cancelField = kCancelField;
  c.failureFileName = "PRODUCT";
  c.numberKey = &PRO_ITEMKEY;
  c.numberField = 0;  // PRO:ITEMNUMBER, a Short: numbering stops at 32767, never wraps
  return c;
}

class ProductFormProcedure final : public RecordForm<ProductRecord> {
 public:
  ProductFormProcedure() : RecordForm(productConstants()) {}

 protected:
  const L::Screen& Layout() const override { return kProductScreen; }
  void BindFields(ScreenHandle& screen) override {
    BindScreen(screen, BannerText, PRO.ITEMNUMBER, PRO.DESCRIPTION, PRO.UNITPRICE, PRO.TAX,
               PRO.LABOR, PRO.ONHAND);
  }
};

}  // namespace

void ProductForm() {
  ProductFormProcedure().Run();
}

}  // namespace gw
