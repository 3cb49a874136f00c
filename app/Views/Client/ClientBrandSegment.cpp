#include "ClientBrandSegment.h"

#include "Views/Kit/EmptyState.h"

namespace tavo {

// MERGE SEAM: until the brand pane lands this is a placeholder; at merge it becomes
// `return new BrandPane(store, copy, parent);` (or whatever that pane's constructor takes from the copy).
QWidget *makeBrandSegment(AppModel &store, ClientCopy &copy, QWidget *parent)
{
    Q_UNUSED(store);
    Q_UNUSED(copy);
    auto *pane =
        new EmptyState(QStringLiteral("paintbrush"), QStringLiteral("Brand"),
                       QStringLiteral("The client's caption look, framing, logo and reference clips will "
                                      "be here."),
                       std::nullopt, parent);
    pane->setObjectName(QStringLiteral("brandPane"));
    return pane;
}

} // namespace tavo
