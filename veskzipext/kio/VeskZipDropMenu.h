// Dolphin's drop menu: the items `veskzip-shell --menu --target DEST` offers
// for the dropped files, each starting `veskzip-shell --invoke` detached.
#pragma once

#include <KIO/DndPopupMenuPlugin>

#include <QStringList>
#include <QVariantList>

class QAction;

class VeskZipDropMenu : public KIO::DndPopupMenuPlugin
{
    Q_OBJECT
public:
    VeskZipDropMenu(QObject* parent, const QVariantList& args);

    QList<QAction*> setup(const KFileItemListProperties& popupMenuInfo, const QUrl& destination) override;
};
