#include "widgets/orden_search_box.h"

#include <QApplication>

#include <QEvent>
#include <QKeyEvent>
#include <QIcon>
#include <algorithm>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "widgets/form_column.h"
#include "widgets/form_field.h"
#include "widgets/theme.h"

// ---------------------------------------------------------------------------
// OrdenSuggestionModel

OrdenSuggestionModel::OrdenSuggestionModel(QObject* parent) : QAbstractListModel(parent) {}

void OrdenSuggestionModel::setOrdenes(const std::vector<Orden>& ordenes) {
    beginResetModel();
    m_numeros.clear();
    m_numeros.reserve(ordenes.size());
    for (const Orden& orden : ordenes) m_numeros.push_back(orden.numero.value_or(QString()));
    endResetModel();
}

OrdenSuggestionModel::Kind OrdenSuggestionModel::kindAt(int row) const {
    const int first = m_numeros.empty() ? 1 : 0;
    if (row < first) return Kind::SinRegistros;
    if (row - first < static_cast<int>(m_numeros.size())) return Kind::Orden;
    return Kind::CrearOrden;
}

QString OrdenSuggestionModel::numeroAt(int row) const {
    if (kindAt(row) != Kind::Orden) return QString();
    return m_numeros[static_cast<size_t>(row)];
}

int OrdenSuggestionModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(m_numeros.empty() ? 2 : m_numeros.size() + 1);
}

QVariant OrdenSuggestionModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Kind kind = kindAt(index.row());
    switch (role) {
        case Qt::DisplayRole:
            if (kind == Kind::SinRegistros) return QStringLiteral("No hay registros");
            if (kind == Kind::CrearOrden) return QStringLiteral("Crear Orden");
            return numeroAt(index.row());
        case Qt::DecorationRole:
            if (kind == Kind::CrearOrden) return Theme::icon(QStringLiteral("add"), Theme::purple(), 20);
            return {};
        case Qt::ForegroundRole:
            if (kind == Kind::SinRegistros) return Theme::mutedText();
            return {};
        case KindRole:
            return static_cast<int>(kind);
        default:
            return {};
    }
}

Qt::ItemFlags OrdenSuggestionModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // "No hay registros" cannot be picked.
    if (kindAt(index.row()) == Kind::SinRegistros) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}

// ---------------------------------------------------------------------------
// OrdenSearchBox

namespace {

// Watches the window while the suggestion card is open: Esc closes the card
// instead of the screen, and a press outside the box closes it.
class OrdenCardWatcher : public QObject {
public:
    explicit OrdenCardWatcher(OrdenSearchBox* box) : QObject(box), m_box(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only these two events may call into the box (others also come
        // while it is torn down).
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonPress) return false;
        if (!watched->isWidgetType() || watched == m_box->edit()) return false;
        if (static_cast<QWidget*>(watched)->window() != m_box->window()) return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_box->closeSuggestions();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (!m_box->rect().contains(m_box->mapFromGlobal(at))) m_box->closeSuggestions();
        }
        return false;
    }

private:
    OrdenSearchBox* m_box;
};

}  // namespace

OrdenSearchBox::OrdenSearchBox(std::vector<Orden> ordenes, std::vector<Orden> ultimasOrdenes, bool obligatoria,
                               QWidget* parent)
    : QWidget(parent),
      m_ordenes(std::move(ordenes)),
      m_ultimasOrdenes(std::move(ultimasOrdenes)),
      m_model(new OrdenSuggestionModel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    FormField::Validator validator;
    if (obligatoria)
        validator = [](const QString& text) {
            return text.isEmpty() ? QStringLiteral("La orden es obligatoria") : QString();
        };
    m_field = new FormField(QStringLiteral("Orden"), std::move(validator), this);
    m_field->setAutoValidate(false);  // checked with the owner's form
    layout->addWidget(m_field);

    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setObjectName(QStringLiteral("ordenSuggestions"));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row the arrows reach is drawn selected; the field keeps the focus.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setStyleSheet(QStringLiteral("QListView { border: 1px solid %1; border-radius: 6px; background: white; }"
                                         "QListView::item { padding: 8px 12px; }")
                              .arg(Theme::grey().name()));
    m_list->hide();
    layout->addWidget(m_list);
    m_watcher = new OrdenCardWatcher(this);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { onRowActivated(index.row()); });

    // As a completer's popup: the card goes when the focus moves to anything
    // outside the box (Tab to the cost, a click on another field).
    m_focoFuera = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (m_showSuggestions && now && now != edit() && !isAncestorOf(now) && now->window() == window())
            closeSuggestions();
    });

    setFiltered(m_ultimasOrdenes);
    edit()->installEventFilter(this);
    connect(edit(), &QLineEdit::textChanged, this, &OrdenSearchBox::onTextChanged);
}

OrdenSearchBox::~OrdenSearchBox() {
    // Before QWidget's own destructor moves the focus, which would call in here.
    disconnect(m_focoFuera);
    if (qApp) qApp->removeEventFilter(m_watcher);
}

QLineEdit* OrdenSearchBox::edit() const { return m_field->edit(); }

QString OrdenSearchBox::text() const { return m_field->text(); }

void OrdenSearchBox::setText(const QString& text) { m_field->setText(text); }

bool OrdenSearchBox::validate() { return m_field->validate(); }

void OrdenSearchBox::closeSuggestions() { setShowSuggestions(false); }

bool OrdenSearchBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit() && event->type() == QEvent::KeyPress && onKey(static_cast<QKeyEvent*>(event))) return true;
    if (watched == edit() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ++m_tapCount;
        setShowSuggestions(true);
        // The first tap only opens the card; later taps let her type.
        if (m_tapCount == 1)
            edit()->clearFocus();
        else
            edit()->setFocus(Qt::MouseFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}

bool OrdenSearchBox::onKey(QKeyEvent* key) {
    const int current = m_showSuggestions ? m_list->currentIndex().row() : -1;
    switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up: {
            if (!m_showSuggestions) setShowSuggestions(true);
            const int step = key->key() == Qt::Key_Down ? 1 : -1;
            const int rows = m_model->rowCount();
            for (int row = current + step; row >= 0 && row < rows; row += step) {
                if (m_model->kindAt(row) == OrdenSuggestionModel::Kind::SinRegistros) continue;
                m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
                break;
            }
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (current < 0) return false;
            onRowActivated(current);
            return true;
        case Qt::Key_Escape:
            if (!m_showSuggestions) return false;
            setShowSuggestions(false);
            return true;
        default:
            return false;
    }
}

void OrdenSearchBox::setOrdenes(std::vector<Orden> ordenes) {
    m_ordenes = std::move(ordenes);
    refiltrar();
}

void OrdenSearchBox::setUltimasOrdenes(std::vector<Orden> ultimasOrdenes) {
    m_ultimasOrdenes = std::move(ultimasOrdenes);
    refiltrar();
}

void OrdenSearchBox::refiltrar() {
    const QString typed = text().trimmed();
    if (typed.isEmpty()) {
        setFiltered(m_ultimasOrdenes);
    } else {
        std::vector<Orden> matching;
        for (const Orden& orden : m_ordenes)
            if (orden.numero && orden.numero->contains(typed, Qt::CaseSensitive)) matching.push_back(orden);
        setFiltered(std::move(matching));
    }
}

void OrdenSearchBox::onTextChanged() {
    refiltrar();
    setShowSuggestions(true);
}

void OrdenSearchBox::onRowActivated(int row) {
    switch (m_model->kindAt(row)) {
        case OrdenSuggestionModel::Kind::SinRegistros:
            return;
        case OrdenSuggestionModel::Kind::CrearOrden: {
            setShowSuggestions(false);
            Q_EMIT onCrearOrden();
            return;
        }
        case OrdenSuggestionModel::Kind::Orden: {
            const QString numero = m_model->numeroAt(row);
            QPointer<OrdenSearchBox> self(this);
            Q_EMIT ordenSeleccionada(numero);
            if (!self) return;
            setText(numero);
            setShowSuggestions(false);
            edit()->clearFocus();
            return;
        }
    }
}

void OrdenSearchBox::setFiltered(std::vector<Orden> filtered) {
    m_filtered = std::move(filtered);
    m_model->setOrdenes(m_filtered);
    fitList();
}

void OrdenSearchBox::setShowSuggestions(bool show) {
    const bool abre = show && !m_showSuggestions;
    m_showSuggestions = show;
    m_list->setVisible(show);
    // While the card is open, Esc anywhere closes it (not the screen) and a
    // press outside the box closes it.
    if (qApp) {
        qApp->removeEventFilter(m_watcher);
        if (show) qApp->installEventFilter(m_watcher);
    }
    if (show) fitList();
    // Opened near the window's bottom: the page scrolls to the card, the
    // field she types in still in view.
    if (abre) mantenerEnVista(m_list, m_field);
}

void OrdenSearchBox::fitList() {
    // Every row is shown; the card pushes what follows down instead of scrolling.
    // As tall as the view lays its rows out: the delegate's hint for a row
    // is shorter than the row the sheet's padding makes, which cut the last
    // one, "+ Crear Orden".
    const int rows = m_model->rowCount();
    int height = 0;
    if (rows > 0) {
        m_list->doItemsLayout();
        m_list->scrollToTop();
        height = m_list->visualRect(m_model->index(rows - 1, 0)).bottom() + 1;
    }
    const int antes = m_list->height();
    m_list->setFixedHeight(height + 2 * m_list->frameWidth());
    // Grown while open (her orders arrived): still in view.
    if (m_showSuggestions && m_list->height() > antes) mantenerEnVista(m_list, m_field);
}
