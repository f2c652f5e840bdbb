// Dolphin's drop-menu plugin, loaded as KIO loads it (kf5/kio_dnd under
// QT_PLUGIN_PATH): the items it offers for a drop and the extraction its
// "Extract here" starts.
#include "ScratchHome.h"

#include <KFileItem>
#include <KFileItemListProperties>
#include <KIO/DndPopupMenuPlugin>
#include <KPluginFactory>
#include <KPluginMetaData>

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Relative paths of everything below root, folders and hidden entries included, so a stray file
// shows up in a comparison. Sorted because QDirIterator promises no order.
QStringList Tree(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The marker text keeps a file that cannot be opened from looking like an empty one.
QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// True only for a normal exit with code 0; a program that does not start, crashes or runs longer
// than 60 seconds gives false. An empty cwd leaves the child in the test's own working directory.
bool Run(const QString& program, const QStringList& args, const QString& cwd = {})
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The texts of the actions, a submenu's own items after its text and ">".
QStringList Texts(const QList<QAction*>& actions)
{
    QStringList out;
    for (QAction* a : actions) {
        out << a->text();
        if (a->menu())
            for (QAction* sub : a->menu()->actions())
                out << QStringLiteral("> ") + sub->text();
    }
    return out;
}

// Searches depth first for the exact text, so an item inside the submenu is found from the
// top-level list; null when there is none.
QAction* Find(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* a : actions) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* found = Find(a->menu()->actions(), text))
                return found;
    }
    return nullptr;
}

} // namespace

// initTestCase builds the archive and a reference extraction once, and the tests share them. Each
// test loads its own plugin instance and asks it for the actions of a simulated drop.
class DropMenuTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_scratch;
    QString m_dir;      // the dragged files
    QString m_target;   // the folder they are dropped on
    QString m_archive;  // a.zip under a name a shell would misread
    QString m_ref;      // unzip's extraction of it

    QList<QAction*> Setup(KIO::DndPopupMenuPlugin& plugin, const QStringList& paths, const QUrl& destination)
    {
        KFileItemList items;
        for (const QString& p : paths)
            items << KFileItem(QUrl::fromLocalFile(p));
        return plugin.setup(KFileItemListProperties(items), destination);
    }

    // Null both when no plugin has the id and when it fails to load; the warning tells the second
    // case from the first. Callers check the pointer before Setup dereferences it.
    std::unique_ptr<KIO::DndPopupMenuPlugin> Load()
    {
        for (const KPluginMetaData& data : KPluginMetaData::findPlugins(QStringLiteral("kf5/kio_dnd"))) {
            if (data.pluginId() != QLatin1String("veskzip_kio_dnd"))
                continue;
            auto result = KPluginFactory::instantiatePlugin<KIO::DndPopupMenuPlugin>(data);
            if (!result)
                qWarning("cannot load %s: %s", qUtf8Printable(data.fileName()), qUtf8Printable(result.errorText));
            return std::unique_ptr<KIO::DndPopupMenuPlugin>(result.plugin);
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before any child process is started, since children inherit the environment
        // as it is at that moment.
        QVERIFY(UseScratchHome(m_scratch));

        m_dir = m_scratch.filePath(QStringLiteral("dragged"));
        m_target = m_scratch.filePath(QStringLiteral("drop here"));
        m_ref = m_scratch.filePath(QStringLiteral("unzip"));
        const QString stage = m_scratch.filePath(QStringLiteral("stage"));
        for (const QString& d : {m_dir, m_target, stage + QStringLiteral("/docs")})
            QVERIFY(QDir().mkpath(d));
        QVERIFY(WriteWholeFile(stage + QStringLiteral("/hello.txt"), "hello\n"));
        QVERIFY(WriteWholeFile(stage + QStringLiteral("/docs/notes.txt"), QByteArray(70000, 'n')));
        // The name holds a leading dash, spaces, both kinds of quotes, a command substitution and
        // a semicolon. If a shell ever interpreted it, touch could leave a file X behind, which
        // extractHereExtractsIntoTheTarget looks for.
        m_archive = m_dir + QStringLiteral("/-rf a b'$(touch X)\";x.zip");
        // Runs inside stage so that the entries are stored as hello.txt and docs/notes.txt,
        // without the scratch path.
        QVERIFY(Run(QStringLiteral("zip"), {QStringLiteral("-qr"), m_archive, QStringLiteral("hello.txt"),
                                            QStringLiteral("docs")}, stage));
        // A separate program makes the reference, so the plugin's result is not compared with its
        // own work.
        QVERIFY(Run(QStringLiteral("unzip"), {QStringLiteral("-q"), m_archive, QStringLiteral("-d"), m_ref}));
        QVERIFY(WriteWholeFile(m_dir + QStringLiteral("/report.txt"), "report\n"));
    }

    void offersTheExtractItemsForArchivesOnly_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("localTarget");
        QTest::addColumn<bool>("offered");
        const QString zip = QFileInfo(m_archive).fileName();
        QTest::newRow("an archive") << QStringList{zip} << true << true;
        // One file that is not an archive is enough to withdraw the extract items for the whole
        // selection.
        QTest::newRow("an archive and a text file") << QStringList{zip, QStringLiteral("report.txt")} << true << false;
        QTest::newRow("a text file: no add items in a drop menu") << QStringList{QStringLiteral("report.txt")} << true
                                                                   << false;
        // The same archive as in the first row, so only the destination can account for the empty
        // menu.
        QTest::newRow("onto a remote folder") << QStringList{zip} << false << false;
    }

    void offersTheExtractItemsForArchivesOnly()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, localTarget);
        QFETCH(bool, offered);
        auto plugin = Load();
        QVERIFY2(plugin, "veskzip_kio_dnd is not found under kf5/kio_dnd of QT_PLUGIN_PATH");
        QStringList paths;
        for (const QString& n : names)
            paths << m_dir + QLatin1Char('/') + n;
        const QUrl destination =
            localTarget ? QUrl::fromLocalFile(m_target) : QUrl(QStringLiteral("sftp://host/drop"));
        const QStringList texts = Texts(Setup(*plugin, paths, destination));
        if (!offered) {
            // Nothing at all may be offered, not even the submenu's title, which Texts would list.
            QCOMPARE(texts, QStringList());
            return;
        }
        // One archive dropped: extract items, no add items, no "using file
        // names for folders"; "Extract to" names the folder in the target.
        const QString extractTo =
            QStringLiteral("Extract to ") + m_target + QLatin1Char('/') + QFileInfo(m_archive).completeBaseName();
        // Compares the order as well as the texts. completeBaseName drops only the last suffix, so
        // the folder keeps the odd characters of the archive's name.
        QCOMPARE(texts, (QStringList{QStringLiteral("Vesk-ZIP Archiver"), QStringLiteral("> Find"),
                                     QStringLiteral("> Extract to..."), QStringLiteral("> Extract here"),
                                     QStringLiteral("> ") + extractTo}));
    }

    void extractHereExtractsIntoTheTarget()
    {
        auto plugin = Load();
        QVERIFY(plugin);
        const QList<QAction*> actions = Setup(*plugin, {m_archive}, QUrl::fromLocalFile(m_target));
        QAction* extract = Find(actions, QStringLiteral("Extract here"));
        QVERIFY2(extract, qPrintable(Texts(actions).join(QStringLiteral(", "))));
        extract->trigger();
        // The test has no handle on the extraction it triggered, so it lists the target again and
        // again until the names equal docs, docs/notes.txt and hello.txt, or 60 seconds pass.
        QTRY_COMPARE_WITH_TIMEOUT(Tree(m_target), Tree(m_ref), 60000);
        // The list contains the folder docs too; a folder does not open as a file, so both sides
        // give the marker text and compare equal.
        for (const QString& rel : Tree(m_ref))
            QCOMPARE(Contents(m_target + QLatin1Char('/') + rel), Contents(m_ref + QLatin1Char('/') + rel));
        // A relative path is looked up in the test's working directory, and the next check covers
        // the folder of the archive: two places where a touch run from the name could have
        // written.
        QVERIFY(!QFile::exists(QStringLiteral("X")));
        QVERIFY(!QFile::exists(m_dir + QStringLiteral("/X")));
    }
};

QTEST_MAIN(DropMenuTest)
#include "DropMenuTest.moc"
