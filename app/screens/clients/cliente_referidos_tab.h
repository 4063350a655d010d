/*
 * Declares the tab that lists the people a client referred and the delegate that paints each of
 * them as a card. The rows live in the record model alone, while loading and error state sit in
 * the TabLoad that isLoading() and errorText() read. Loading and opening a new referral are
 * coroutines, and stateChanged() is the signal for observers.
 */
#pragma once

#include <QCoroTask>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "screens/clients/cliente_detail_parts.h"

class QLabel;
class QListView;
class QStackedWidget;

using ReferidosModel = ClienteDetailParts::RecordListModel<Cliente>;

class ReferidoCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "Referidos": the people this client referred; a tap opens each as a
// client or as a prospect by her state.
class ClienteReferidosTab : public QWidget {
    Q_OBJECT
public:
    explicit ClienteReferidosTab(Cliente cliente, QWidget* parent = nullptr);

    QCoro::Task<> cargarReferidos();
    // Takes its own copy of the record, so a list reload meanwhile can't change the referral being
    // opened.
    void navegarAReferido(Cliente referido);
    QCoro::Task<> nuevoReferido();

    static ClienteDetailParts::StatusStyle referidoStyle(const std::optional<QString>& estadoReferido);
    // True when the referral opens as a client, false as a prospect.
    static bool abreComoCliente(const Cliente& referido);
    static QString nombreDe(const Cliente& referido);

    bool isLoading() const { return m_load.loading; }
    const std::optional<QString>& errorText() const { return m_load.error; }
    // Reads the model's own records: the tab keeps no second list to hold in step.
    const std::vector<Cliente>& referidos() const { return m_model->records(); }

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();

    Cliente m_cliente;
    ClienteDetailParts::TabLoad m_load;

    ReferidosModel* m_model = nullptr;
    ListStates* m_body = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_fab = nullptr;
};
