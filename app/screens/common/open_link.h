#pragma once

#include <QUrl>

class QWidget;

// Opens a web link in the system's browser. When nothing can open it, the
// link is copied to the clipboard and a notice over `context` says so, so a
// click never goes unanswered. Answers whether it opened.
bool openLinkOrCopy(QWidget* context, const QUrl& url);
