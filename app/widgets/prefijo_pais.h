#pragma once

#include <QLabel>

// The country's flag in full colour and its dial code, framed like the phone
// field beside it: information the form shows, not a disabled choice.
class PrefijoPais : public QLabel {
    Q_OBJECT
public:
    explicit PrefijoPais(QWidget* parent = nullptr);

    // The flag and code of `pais` (a code outside the table reads as Colombia).
    void setPais(const QString& pais);
    // The frame alone, for a country the form does not know.
    void vaciar();
    QString prefijo() const { return m_prefijo; }

private:
    QString m_prefijo;
};
