#pragma once
// Screenshots of widgets under test: with TALLYO_SHOTS_DIR set, shot() leaves the widget there as
// "<name>.png"; without it, nothing is written.

#include <QDir>
#include <QString>
#include <QWidget>

namespace desktest {

inline void shot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("TALLYO_SHOTS_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

}  // namespace desktest
