#pragma once

// What the Qt tests of Dolphin's menus share: a scratch home for the
// helper's options, and small files to select.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Points HOME and the XDG base folders below scratch's "home", so that the
// helper reads and writes its options there; false when it cannot be made.
inline bool UseScratchHome(const QTemporaryDir& scratch)
{
    const QString home = scratch.filePath(QStringLiteral("home"));
    if (!scratch.isValid() || !QDir().mkpath(home))
        return false;
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    return true;
}

// Writes a whole file; false when it cannot.
inline bool WriteWholeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
}
