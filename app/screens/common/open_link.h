#pragma once

#include <QUrl>

class QWidget;

// Opens a web link in the system's browser. When nothing can open it, the
// link is copied to the clipboard and a notice over `context` says so, so a
// click never goes unanswered. Answers whether it opened.
bool openLinkOrCopy(QWidget* context, const QUrl& url);

// Opens a chat or phone link. Without an application for it, copies `text`
// (the number) and says so over `context`, after `failure` ("No se pudo
// abrir WhatsApp"). Answers whether it opened.
bool openContactOrCopy(QWidget* context, const QUrl& url, const QString& text, const QString& failure);
