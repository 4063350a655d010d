/*
 * Runs a modal file dialog and then restores keyboard focus. openFile and saveFile differ only in
 * the flag they pass to the shared run(), which blocks in a nested event loop until the dialog
 * closes.
 */
#include "platform/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

namespace {

QString run(QWidget* parent, const QString& title, const QString& start, const QString& filter, bool save) {
    // Guarded pointers: either widget may be deleted while exec() runs its nested loop, and its
    // pointer then reads null.
    QPointer<QWidget> focused = QApplication::focusWidget();
    QPointer<QWidget> owner = parent;
    QString chosen;
    {
        QFileDialog dialog(parent, title, start, filter);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // Qt's own dialog (no system one): room for the names and whole
        // column headers.
        QTimer::singleShot(0, &dialog, [&dialog] {
            if (auto* tree = dialog.findChild<QTreeView*>()) {
                tree->header()->setMinimumSectionSize(90);
                tree->header()->resizeSections(QHeaderView::ResizeToContents);
                // Set last, so the first column takes the width the fitted ones leave.
                tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
            }
            // A visible dialog 700 pixels wide becomes 760 by 480; one 800 wide keeps its size.
            if (dialog.isVisible() && dialog.width() < 760) dialog.resize(760, 480);
        });
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    // The window gets its focus back where it was, or on the screen.
    QWidget* target = focused ? focused.data() : owner.data();
    if (target) {
        target->window()->activateWindow();
        target->setFocus(Qt::OtherFocusReason);
    }
    // Empty when cancelled, as nothing was assigned.
    return chosen;
}

}  // namespace

namespace FileDialogs {

QString openFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
    return run(parent, title, folder, filter, false);
}

QString saveFile(QWidget* parent, const QString& title, const QString& suggestedPath, const QString& filter) {
    return run(parent, title, suggestedPath, filter, true);
}

}  // namespace FileDialogs
