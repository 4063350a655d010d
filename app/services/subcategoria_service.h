#pragma once

#include <QCoroTask>
#include <QString>
#include <vector>

#include "models/catalogo.h"

// The subcategories of one catalogue category.
class SubcategoriaService {
public:
    SubcategoriaService();  // the backend address from the settings
    explicit SubcategoriaService(QString baseUrl);

    // Another status than 200 throws "Error al cargar las subcategorías: <status>";
    // network and decoding failures reach the caller unchanged.
    QCoro::Task<std::vector<Subcategoria>> getSubcategoriasByCategoria(QString categoriaId, QString token);

private:
    QString m_baseUrl;
};
