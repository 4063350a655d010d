#pragma once

#include <QUrl>

// Opens web and messaging links in the system's default handler.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    virtual bool canOpen(const QUrl& url) const;
    virtual bool open(const QUrl& url);
};
