#pragma once

#include <QUrl>

// Opens web and messaging links in the system's default handler.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // A valid link whose scheme some application on the desktop handles.
    virtual bool canOpen(const QUrl& url) const;
    // False when nothing handles the link (nothing is launched then).
    virtual bool open(const QUrl& url);
};
