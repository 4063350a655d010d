#include "services/ranking_productos.h"

namespace RankingProductos {

QCoro::Task<Json> topProductosHistoricos(Json meses) {
    (void)meses;
    co_return Json::array();
}

}  // namespace RankingProductos
