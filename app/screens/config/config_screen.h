/*
 * Declares a settings page that holds one yes/no choice behind two radio buttons, with coroutines
 * to load and store it and a back press routed to the same exit as its arrow.
 */
#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>

#include "navigator.h"

class QRadioButton;
class QPushButton;
class QStackedLayout;

// The settings page: the 2 + 2 + 2 follow-up switch. Nothing is written
// before "Guardar"; its back arrow goes to a fresh home.
class ConfigScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    explicit ConfigScreen(QWidget* parent = nullptr);

    QCoro::Task<> cargar();
    QCoro::Task<> guardar();
    void volver();
    // Returning true reports the press as dealt with, since volver has already chosen where to go.
    bool handleBack() override {
        volver();
        return true;
    }

    bool isLoading() const { return m_loading; }
    bool seguimiento() const { return m_seguimiento; }
    void setSeguimiento(bool value);
    QRadioButton* activadoOption() const { return m_activado; }
    QRadioButton* desactivadoOption() const { return m_desactivado; }

private:
    // True from construction, so the page counts as loading before cargar has run.
    bool m_loading = true;
    std::optional<QString> m_homeDesign;
    bool m_seguimiento = true;
    QStackedLayout* m_stack = nullptr;
    QRadioButton* m_activado = nullptr;
    QRadioButton* m_desactivado = nullptr;
    QPushButton* m_guardar = nullptr;
};
