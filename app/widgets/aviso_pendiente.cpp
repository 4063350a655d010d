#include "widgets/aviso_pendiente.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "widgets/theme.h"

QWidget* avisoPendiente(const QString& texto, QObject* receptor, std::function<void()> reintentar) {
    auto* aviso = new QFrame;
    aviso->setObjectName(QStringLiteral("avisoPendiente"));
    aviso->setStyleSheet(QStringLiteral("#avisoPendiente { background: %1; }").arg(Theme::warning().name()));
    auto* layout = new QHBoxLayout(aviso);
    layout->setContentsMargins(16, 6, 12, 6);
    auto* label = new QLabel(texto);
    label->setObjectName(QStringLiteral("avisoPendienteTexto"));
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    auto* boton = new QPushButton(QStringLiteral("Reintentar"));
    boton->setObjectName(QStringLiteral("reintentarPendiente"));
    boton->setCursor(Qt::PointingHandCursor);
    Theme::setVariant(boton, QStringLiteral("text"));
    layout->addWidget(boton);
    QObject::connect(boton, &QPushButton::clicked, receptor, std::move(reintentar));
    return aviso;
}
