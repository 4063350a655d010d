/*
 * Builds the loading, empty, list and failure pages once, in the constructor; afterwards the
 * methods only switch between them or change their texts and visibility. The retry of the failure
 * page and the one under the list both end in the same retryRequested signal, so the receiver has
 * to know which load to repeat. The line for a failed further page is part of the list page and
 * can be seen only while that page is current.
 */
#include "widgets/list_states.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/no_connection_widget.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

ListStates::ListStates(QWidget* list, const QString& emptyText, const QString& icon, int iconSize, QWidget* parent)
    : QStackedWidget(parent) {
    auto* loading = new QWidget;
    loading->setObjectName(QStringLiteral("loadingPage"));
    (new QVBoxLayout(loading))->addWidget(new Spinner(36), 0, Qt::AlignCenter);

    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyPage"));
    auto* layout = new QVBoxLayout(empty);
    layout->addStretch();
    // Without an icon an empty label is still created and hidden, so that setEmptyPicture() has
    // one to fill later.
    m_picture = icon.isEmpty() ? new QLabel : Theme::iconLabel(icon, Theme::grey(), iconSize);
    layout->addWidget(m_picture, 0, Qt::AlignCenter);
    if (icon.isEmpty()) m_picture->hide();
    m_text = new QLabel(emptyText);
    m_text->setObjectName(QStringLiteral("emptyText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    m_hint = new QLabel;
    m_hint->setObjectName(QStringLiteral("emptyHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    Theme::setRole(m_hint, "hint");
    m_hint->hide();
    layout->addWidget(m_hint);
    layout->addStretch();

    m_failure = new NoConnectionWidget;
    m_failure->offerRetry();
    connect(m_failure, &NoConnectionWidget::retryRequested, this, &ListStates::retryRequested);

    // The list page: the list, and under it the line of a further page that failed.
    m_list = list;
    auto* listPage = new QWidget;
    listPage->setObjectName(QStringLiteral("listPage"));
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // The stretch gives the list all spare height; the failure line below takes only what it
    // needs.
    listLayout->addWidget(list, 1);
    m_more = new QWidget;
    m_more->setObjectName(QStringLiteral("nextPageFailure"));
    // Centred, so a screen's floating "+" in the bottom corner never covers it.
    auto* moreLayout = new QHBoxLayout(m_more);
    moreLayout->setContentsMargins(16, 8, 16, 8);
    moreLayout->addStretch();
    m_moreText = new QLabel;
    m_moreText->setWordWrap(true);
    m_moreText->setAlignment(Qt::AlignCenter);
    moreLayout->addWidget(m_moreText);
    m_moreRetry = new QPushButton(Theme::icon(QStringLiteral("refresh"), Qt::white, 20), QStringLiteral("Reintentar"));
    m_moreRetry->setObjectName(QStringLiteral("nextPageRetry"));
    Theme::setVariant(m_moreRetry, QStringLiteral("dark"));  // as the failure page's
    m_moreRetry->setCursor(Qt::PointingHandCursor);
    moreLayout->addWidget(m_moreRetry);
    moreLayout->addStretch();
    connect(m_moreRetry, &QPushButton::clicked, this, &ListStates::retryRequested);
    m_more->hide();
    listLayout->addWidget(m_more);

    // The order must match the Page enum (Loading 0, Empty 1, List 2, Failure 3), because
    // setPage() and page() cast straight between the enum and the stack index.
    addWidget(loading);
    addWidget(empty);
    addWidget(listPage);
    addWidget(m_failure);
}

// The text is set even when the line is being hidden; `failed` alone decides whether it shows.
void ListStates::setNextPageFailed(bool failed, bool unreadable) {
    // Says what failed as the failure page does: her connection, or an answer that could not be read.
    m_moreText->setText(unreadable
                            ? QStringLiteral("No se pudieron cargar más: los datos recibidos no se pudieron leer.")
                            : QStringLiteral("No se pudieron cargar más. Revisa tu conexión."));
    m_more->setVisible(failed);
}

// isHidden() looks at the line's own flag. isVisible() would also be false whenever another page
// is current or the window is not shown.
bool ListStates::nextPageFailedShown() const { return !m_more->isHidden(); }

void ListStates::setPage(Page page) { setCurrentIndex(int(page)); }

void ListStates::setEmptyText(const QString& text) { m_text->setText(text); }

void ListStates::setEmptyHint(const QString& hint) {
    m_hint->setText(hint);
    m_hint->setVisible(!hint.isEmpty());
}

// The failure page gets its message before it is switched to, so it does not come up with the text
// of an earlier failure.
void ListStates::showFailure(const std::exception& e) {
    m_failure->setFallo(e);
    setPage(Page::Failure);
}

void ListStates::setFailureUnreadable(bool unreadable) { m_failure->setIlegible(unreadable); }

void ListStates::setEmptyPicture(const QPixmap& picture) {
    m_picture->setPixmap(picture);
    // The label is sized in logical pixels: a 200 x 100 pixmap with a device pixel ratio of 2 gets
    // a 100 x 50 label.
    m_picture->setFixedSize(picture.deviceIndependentSize().toSize());
    // The constructor hides the label when there is no icon.
    m_picture->show();
}
