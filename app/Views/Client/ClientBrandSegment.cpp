/*
 * Ties the Brand segment to BrandPane, handing it the copy's current value and both live holders.
 */
#include "ClientBrandSegment.h"

#include "BrandPane.h"
#include "ClientCopy.h"

namespace tavo {

QWidget *makeBrandSegment(AppModel &store, ClientCopy &copy, QWidget *parent)
{
    auto *pane = new BrandPane(store, copy.value(), copy.strategy(), copy.brand(), parent);
    pane->setObjectName(QStringLiteral("brandPane"));
    return pane;
}

} // namespace tavo
