/*
 * Fills the file manager's drop menu with items that a separate helper program describes as JSON.
 * For each drop setup gathers the local paths, ReadMenu runs the helper and waits for its answer,
 * and MakeAction turns each item into an action. A chosen action starts the helper anew with the
 * item's code and the same target and paths, so nothing has to be kept between the two runs.
 */
#include "VeskZipDropMenu.h"

#include <KFileItemListProperties>
#include <KPluginFactory>

#include <QAction>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QUrl>
#include <QtDebug>

K_PLUGIN_CLASS_WITH_JSON(VeskZipDropMenu, "veskzip_kio_dnd.json")

namespace {

// The helper answers at once; a helper that hangs must not hold the menu.
constexpr int kMenuTimeoutMs = 3000;

const QString& ShellProgram()
{
    // VESK_SHELL_PROGRAM must be a string literal set at build time, since QStringLiteral takes
    // nothing else.
    static const QString program = QStringLiteral(VESK_SHELL_PROGRAM);
    return program;
}

// The paths cross as separate arguments after "--", never through a shell.
QStringList ShellArguments(const QStringList& mode, const QString& target, const QStringList& paths)
{
    // A command with code 4 gives: --invoke 4 --target /dest -- /src/a /src/b. After "--" a path
    // can no longer be read as an option.
    QStringList args = mode;
    args << QStringLiteral("--target") << target << QStringLiteral("--");
    args += paths;
    return args;
}

// Sets menu only when it returns true. It blocks the calling thread for up to about seven seconds
// at worst: three for the start, three for the answer and one after a kill.
bool ReadMenu(const QString& target, const QStringList& paths, QJsonObject& menu)
{
    QProcess helper;
    // Warnings on standard error must not mix with the JSON on standard output.
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    helper.start(ShellProgram(), ShellArguments({QStringLiteral("--menu")}, target, paths), QIODevice::ReadOnly);
    if (!helper.waitForStarted(kMenuTimeoutMs)) {
        qWarning("veskzip_kio_dnd: cannot start %s: %s", qUtf8Printable(ShellProgram()),
                 qUtf8Printable(helper.errorString()));
        return false;
    }
    if (!helper.waitForFinished(kMenuTimeoutMs)) {
        qWarning("veskzip_kio_dnd: %s --menu gave no answer within %d ms", qUtf8Printable(ShellProgram()),
                 kMenuTimeoutMs);
        helper.kill();
        // Gives the killed process time to end, as the destructor of QProcess warns about one that
        // is still running.
        helper.waitForFinished(1000);
        return false;
    }
    // Logged before the exit code is looked at, so warnings of a successful run are seen as well.
    const QByteArray errors = helper.readAllStandardError().trimmed();
    if (!errors.isEmpty())
        qWarning("veskzip_kio_dnd: %s", errors.constData());
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        return false; // a selection the helper refuses has no items
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(helper.readAllStandardOutput(), &parseError);
    // Bad JSON gives a null document, which fails this test too; so does valid JSON whose top
    // level is an array.
    if (!document.isObject()) {
        qWarning("veskzip_kio_dnd: the menu of %s --menu cannot be read: %s", qUtf8Printable(ShellProgram()),
                 qUtf8Printable(parseError.errorString()));
        return false;
    }
    menu = document.object();
    return true;
}

QAction* MakeAction(const QJsonObject& item, QObject* parent, const QString& target, const QStringList& paths,
                    bool bIcon)
{
    // "&" marks a mnemonic in a menu text; a path holding one shows it as is.
    QString text = item.value(QStringLiteral("text")).toString();
    // "A&B" has to become "A&&B" to be shown with its single "&".
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto* action = new QAction(text, parent);
    action->setToolTip(item.value(QStringLiteral("help")).toString());
    action->setStatusTip(action->toolTip());
    if (bIcon)
        action->setIcon(QIcon::fromTheme(QStringLiteral("package-x-generic")));
    const QJsonValue code = item.value(QStringLiteral("code"));
    // An entry without a numeric code, such as the head of a submenu, gets no command.
    if (code.isDouble()) {
        // Built now and captured by value, because target and paths belong to the caller and are
        // gone by the time the user clicks.
        const QStringList args =
            ShellArguments({QStringLiteral("--invoke"), QString::number(code.toInt())}, target, paths);
        // The drop menu takes the actions over and may outlive this plugin.
        // Detached: the command's windows and questions never run on the
        // file manager's thread.
        QObject::connect(action, &QAction::triggered, action, [args] {
            if (!QProcess::startDetached(ShellProgram(), args))
                qWarning("veskzip_kio_dnd: cannot start %s", qUtf8Printable(ShellProgram()));
        });
    }
    return action;
}

} // namespace

VeskZipDropMenu::VeskZipDropMenu(QObject* parent, const QVariantList& /*args*/)
    : KIO::DndPopupMenuPlugin(parent)
{
}

// An empty list is the answer to every failure, so the drop menu just comes up without these
// items.
QList<QAction*> VeskZipDropMenu::setup(const KFileItemListProperties& popupMenuInfo, const QUrl& destination)
{
    QList<QAction*> actions;
    if (!destination.isLocalFile())
        return actions;
    QStringList paths;
    for (const QUrl& url : popupMenuInfo.urlList()) {
        // One remote item drops the whole offer rather than packing part of the selection.
        if (!url.isLocalFile())
            return actions;
        paths << url.toLocalFile();
    }
    if (paths.isEmpty())
        return actions;
    const QString target = destination.toLocalFile();
    QJsonObject menu;
    if (!ReadMenu(target, paths, menu))
        return actions;
    // Missing keys do no harm here: Qt reads them as false, as an empty array and as a value that
    // is no object.
    const bool bIcons = menu.value(QStringLiteral("icons")).toBool();
    const QJsonArray items = menu.value(QStringLiteral("items")).toArray();
    const QJsonValue submenu = menu.value(QStringLiteral("submenu"));
    // A submenu without items would open empty, so it is built only when there is something to put
    // in it.
    if (submenu.isObject() && !items.isEmpty()) {
        QAction* cascade = MakeAction(submenu.toObject(), this, target, paths, bIcons);
        auto* popup = new QMenu();
        // QAction::setMenu does not take ownership and the popup has no parent, so it is tied to
        // the end of its action. Its own items have the popup as parent and go with it.
        connect(cascade, &QObject::destroyed, popup, &QObject::deleteLater);
        for (const QJsonValue& item : items)
            popup->addAction(MakeAction(item.toObject(), popup, target, paths, bIcons));
        cascade->setMenu(popup);
        actions << cascade;
    } else {
        for (const QJsonValue& item : items)
            actions << MakeAction(item.toObject(), this, target, paths, bIcons);
    }
    return actions;
}

#include "VeskZipDropMenu.moc"
