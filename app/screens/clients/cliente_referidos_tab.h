#pragma once

#include <QAbstractListModel>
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

class ReferidosModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { ClienteRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    void setReferidos(std::vector<Cliente> referidos);
    const std::vector<Cliente>& referidos() const { return m_referidos; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Cliente> m_referidos;
};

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
    void navegarAReferido(Cliente referido);
    QCoro::Task<> nuevoReferido();

    static ClienteDetailParts::StatusStyle referidoStyle(const std::optional<QString>& estadoReferido);
    // True when the referral opens as a client, false as a prospect.
    static bool abreComoCliente(const Cliente& referido);
    static QString nombreDe(const Cliente& referido);

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& errorText() const { return m_error; }
    const std::vector<Cliente>& referidos() const { return m_model->referidos(); }
    QListView* list() const { return m_list; }
    int shownPage() const;  // 0 loading, 1 error, 2 empty, 3 cards

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();

    Cliente m_cliente;
    bool m_isLoading = true;
    std::optional<QString> m_error;
    quint64 m_generation = 0;

    ReferidosModel* m_model = nullptr;
    QStackedWidget* m_body = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_fab = nullptr;
};
