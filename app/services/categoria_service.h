#pragma once

#include <QCoroTask>
#include <QString>
#include <vector>

#include "models/catalogo.h"

// The catalogue's product categories.
class CategoriaService {
public:
    CategoriaService();  // the backend address from the settings
    explicit CategoriaService(QString baseUrl);

    // Throws ServiceException "Error al conectar con el servidor::Categorias." on any failure.
    QCoro::Task<std::vector<Categoria>> getCategorias(QString token);

private:
    QString m_baseUrl;
};
