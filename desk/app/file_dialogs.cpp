/*
 * Runs the open and save dialogs as Qt widget dialogs whose icons and type texts come from a
 * file's name and kind. Both functions build a dialog, pass it through makeSafe, set their mode
 * and run it modally. One icon provider is shared by the dialogs set up here.
 */
#include "app/file_dialogs.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStyle>

namespace {

// Icons and type names from the file's name and kind only: nothing is opened.
class NameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QAbstractFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo &info) const override
    {
        QStyle *style = QApplication::style();
        if (!style) return {};
        return style->standardIcon(info.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    }
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir()) return QStringLiteral("文件夹");
        // Only the part after the last dot counts: "a.tar.gz" gives "GZ 文件", and a name without a
        // suffix gives plain "文件".
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }
};

NameOnlyIconProvider &provider()
{
    // A dialog does not take ownership of its icon provider, so this one lives until the program
    // ends and outlasts the dialogs using it.
    static NameOnlyIconProvider p;
    return p;
}

}  // namespace

namespace filedialogs {

void makeSafe(QFileDialog &dialog)
{
    // The option comes first because the icon provider serves only Qt's own widget dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setIconProvider(&provider());
}

QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    QFileDialog dlg(parent, caption, dir, filter);
    makeSafe(dlg);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                     const QString &defaultSuffix)
{
    QFileDialog dlg(parent, caption, dir, filter);
    makeSafe(dlg);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!defaultSuffix.isEmpty()) dlg.setDefaultSuffix(defaultSuffix);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
}

}  // namespace filedialogs
