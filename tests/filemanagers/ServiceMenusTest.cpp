// Dolphin's service menus as Dolphin lists them: KFileItemActions over the
// files `veskzip-shell --install user` writes into a scratch data folder.
#include "ScratchHome.h"

#include <KFileItem>
#include <KFileItemActions>
#include <KFileItemListProperties>

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The order counts, because the test compares whole lists. The parts in angle brackets are literal
// menu text, not placeholders that get filled in.
const QStringList kAddItems = {QStringLiteral("Add to archive..."), QStringLiteral("Add to archive <file name>.zip"),
                               QStringLiteral("Add to archive and e-mail..."),
                               QStringLiteral("Add to archive <file name>.zip and e-mail")};
const QStringList kExtractItems = {QStringLiteral("Find"), QStringLiteral("Extract to..."),
                                   QStringLiteral("Extract here"), QStringLiteral("Extract to <folder name>"),
                                   QStringLiteral("Extract here using file names for folders")};

// The items of our submenu, without the mnemonic marks Qt may add.
QStringList SubmenuItems(QMenu& menu)
{
    for (QAction* action : menu.actions()) {
        // Works on a copy of the text, since remove() changes the string it is called on. Marks
        // are stripped from the title and the items alike, so "&Find" would compare as "Find".
        if (action->menu() && QString(action->text()).remove(QLatin1Char('&')) == QLatin1String("Vesk-ZIP Archiver")) {
            QStringList texts;
            for (QAction* item : action->menu()->actions())
                if (!item->isSeparator())
                    texts << QString(item->text()).remove(QLatin1Char('&'));
            return texts;
        }
    }
    // Without our submenu the list is empty, so a missing installation fails the comparison.
    return {};
}

} // namespace

// Installs the menus once into the scratch home; each data row then builds a fresh menu for its
// selection from what was installed.
class ServiceMenusTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_scratch;
    QString m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // Needed before the install: the child inherits these folders and writes its menus there,
        // and this process then looks for service menus in the same place. Without it the user's
        // real home would be changed.
        QVERIFY(UseScratchHome(m_scratch));
        QProcess install;
        install.start(QStringLiteral(VESK_SHELL_PROGRAM), {QStringLiteral("--install"), QStringLiteral("user")});
        QVERIFY(install.waitForFinished(60000));
        // An exit code means something only after a normal exit, so both are checked; the
        // installer's error output becomes the failure message.
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAllStandardError().constData());

        m_dir = m_scratch.filePath(QStringLiteral("files"));
        QVERIFY(QDir().mkpath(m_dir));
        // The shell program is packed merely as a file known to exist; -j stores it without its
        // folders. execute() returns a negative number when zip cannot start or crashes, so only 0
        // passes.
        QVERIFY(QProcess::execute(QStringLiteral("zip"), {QStringLiteral("-qj"), m_dir + QStringLiteral("/a.zip"),
                                                          QStringLiteral(VESK_SHELL_PROGRAM)}) == 0);
        QVERIFY(WriteWholeFile(m_dir + QStringLiteral("/report.txt"), "report\n"));
    }

    void listsTheItemsTheSelectionGets_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("items");
        // An archive can itself be added to another archive, so it gets both groups, the add items
        // first.
        QTest::newRow("a.zip") << QStringList{QStringLiteral("a.zip")} << kAddItems + kExtractItems;
        // The extract items need every file to be an archive.
        QTest::newRow("a.zip and report.txt")
            << QStringList{QStringLiteral("a.zip"), QStringLiteral("report.txt")} << kAddItems;
    }

    void listsTheItemsTheSelectionGets()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, items);
        KFileItemList files;
        for (const QString& name : names) {
            KFileItem file(QUrl::fromLocalFile(m_dir + QLatin1Char('/') + name));
            // Settles the type before the properties are built, because service menus are chosen
            // by MIME type.
            file.determineMimeType();
            files << file;
        }
        KFileItemActions actions;
        actions.setItemListProperties(KFileItemListProperties(files));
        QMenu menu;
        // Only the service menus are asked for, which keeps other sources of actions out of the
        // menu under test.
        actions.addActionsTo(&menu, KFileItemActions::MenuActionSource::Services);
        // In the menu's order, which Dolphin takes from the action names.
        QCOMPARE(SubmenuItems(menu), items);
    }
};

QTEST_MAIN(ServiceMenusTest)
#include "ServiceMenusTest.moc"
