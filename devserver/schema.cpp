#include "devserver/schema.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <regex>

namespace devserver {

namespace {
std::vector<CollectionDef> makeDefs() {
    using A = Access;
    std::vector<CollectionDef> d;
    d.push_back({"consultoras", A::Owned, {}, {}});
    d.push_back({"clientes", A::Owned, {{"consultora", "consultoras"}, {"empresa", "empresas"}}, {}});
    d.push_back({"referidos",
                 A::Owned,
                 {{"refiere", "clientes"}, {"prospecto", "clientes"}, {"consultora", "consultoras"}},
                 {}});
    d.push_back({"tareas", A::Owned, {{"cliente", "clientes"}, {"consultora", "consultoras"}}, {}});
    d.push_back(
        {"empresas", A::Owned, {{"consultora", "consultoras"}}, {{"clientes", "clientes", "empresa"}}, false, true});
    d.push_back({"facturas",
                 A::Owned,
                 {{"consultora", "consultoras"}, {"cliente", "clientes"}},
                 {{"items", "items", "factura"}, {"abonos", "abonos", "factura"}}});
    d.back().defaults = {{"borrador", false}};
    d.push_back({"items", A::Owned, {{"factura", "facturas"}}, {{"item_costos", "item-costos", "item"}}});
    d.push_back({"abonos", A::Owned, {{"factura", "facturas"}}, {}});
    d.push_back({"productos", A::Shared, {{"categoria", "categorias"}, {"subcategoria", "subcategorias"}}, {}});
    d.push_back({"categorias", A::Shared, {}, {{"subcategorias", "subcategorias", "categoria"}}});
    d.push_back({"subcategorias", A::Shared, {{"categoria", "categorias"}}, {}});
    d.push_back({"inventarios",
                 A::Owned,
                 {{"producto", "productos"}, {"consultora", "consultoras"}},
                 {{"costos", "costos", "inventario"}},
                 false,
                 true});
    d.push_back({"costos", A::Owned, {{"inventario", "inventarios"}, {"orden", "ordens"}}, {}});
    d.push_back({"item-costos", A::Owned, {{"item", "items"}, {"costo", "costos"}}, {}});
    d.push_back({"ordens", A::Owned, {{"consultora", "consultoras"}}, {}});
    d.push_back({"ciudads", A::PublicRead, {}, {}});
    d.push_back({"cuentas", A::Owned, {{"consultora", "consultoras"}}, {}, true});
    d.push_back({"parametros", A::PublicRead, {}, {}});
    d.push_back({"auditorias", A::ByAccount, {}, {}});
    d.push_back({"phone-confirmation-codes", A::ByAccount, {}, {}});
    return d;
}

const std::vector<CollectionDef>& defs() {
    static const std::vector<CollectionDef> d = makeDefs();
    return d;
}

std::string formatUtc(std::time_t t, int millis) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];  // room for any int in every field
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buf;
}
}  // namespace

const ToOne* CollectionDef::relation(const std::string& field) const {
    for (const auto& r : toOne)
        if (r.field == field) return &r;
    return nullptr;
}

const ToMany* CollectionDef::many(const std::string& field) const {
    for (const auto& r : toMany)
        if (r.field == field) return &r;
    return nullptr;
}

const std::vector<CollectionDef>& collections() { return defs(); }

const CollectionDef* collectionDef(const std::string& name) {
    if (name == "users") return &usersDef();
    for (const auto& d : defs())
        if (d.name == name) return &d;
    return nullptr;
}

const CollectionDef& usersDef() {
    static const CollectionDef d{"users", Access::Shared, {{"consultora", "consultoras"}}, {}};
    return d;
}

std::string nowIso() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return formatUtc(static_cast<std::time_t>(ms / 1000), static_cast<int>(ms % 1000));
}

std::optional<std::string> normalizeDateTime(const std::string& text) {
    // Cheap shape check first: most texts are not dates.
    if (text.size() < 16 || text.size() > 40 || text[4] != '-' || text[7] != '-') return std::nullopt;
    static const std::regex re(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?(Z|[+-]\d{2}:?\d{2})?$)");
    std::smatch m;
    if (!std::regex_match(text, m, re)) return std::nullopt;
    std::tm tm{};
    tm.tm_year = std::stoi(m[1]) - 1900;
    tm.tm_mon = std::stoi(m[2]) - 1;
    tm.tm_mday = std::stoi(m[3]);
    tm.tm_hour = std::stoi(m[4]);
    tm.tm_min = std::stoi(m[5]);
    tm.tm_sec = m[6].matched ? std::stoi(m[6]) : 0;
    if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
        return std::nullopt;
    int millis = 0;
    if (m[7].matched) {
        std::string f = m[7].str() + "00";
        millis = std::stoi(f.substr(0, 3));
    }
    std::time_t t = timegm(&tm);
    if (m[8].matched && m[8].str() != "Z") {
        std::string z = m[8].str();
        const int sign = z[0] == '-' ? -1 : 1;
        z.erase(std::remove(z.begin(), z.end(), ':'), z.end());
        const int offset = std::stoi(z.substr(1, 2)) * 3600 + std::stoi(z.substr(3, 2)) * 60;
        t -= sign * offset;
    }
    return formatUtc(t, millis);
}

std::optional<std::string> comparableDate(const std::string& text) {
    static const std::regex dateOnly(R"(^\d{4}-\d{2}-\d{2}$)");
    if (text.size() == 10 && std::regex_match(text, dateOnly)) return normalizeDateTime(text + "T00:00:00");
    return normalizeDateTime(text);
}

std::optional<long long> relationId(const json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        return u <= static_cast<unsigned long long>(kMaxRecordId) ? std::optional<long long>(static_cast<long long>(u))
                                                                  : std::nullopt;
    }
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        // Out of range, the conversion itself would be undefined.
        const double d = v.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > double(kMaxRecordId)) return std::nullopt;
        return static_cast<long long>(d);
    }
    if (v.is_object() && v.contains("id")) return relationId(v["id"]);
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if (!s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos)
            return std::stoll(s);
    }
    return std::nullopt;
}

namespace {
// A value written as a record id (a number or digits, bare or in {"id"})
// that no id can be: too long or not whole.
bool looksLikeBadId(const json& v) {
    if (relationId(v)) return false;
    if (v.is_number()) return true;
    if (v.is_object() && v.contains("id")) return looksLikeBadId(v["id"]);
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    }
    return false;
}
}  // namespace

json normalizeBody(const CollectionDef& def, const json& body) {
    json out = json::object();
    for (auto it = body.begin(); it != body.end(); ++it) {
        const std::string& k = it.key();
        if (k == "id" || k == "created_at" || k == "updated_at" || k == "createdAt" || k == "updatedAt" ||
            k.rfind("__", 0) == 0 || def.many(k))
            continue;
        if (def.relation(k)) {
            if (looksLikeBadId(*it)) throw InvalidField(k);
            const auto id = relationId(*it);
            out[k] = id ? json(*id) : json(nullptr);
        } else if (it->is_string()) {
            const auto d = normalizeDateTime(it->get<std::string>());
            out[k] = d ? json(*d) : *it;
        } else {
            out[k] = *it;
        }
    }
    return out;
}

void applyDefaults(const CollectionDef& def, json& record) {
    for (const auto& [field, value] : def.defaults)
        if (!record.contains(field)) record[field] = value;
}

std::optional<long long> ownerOf(const Store& store, const CollectionDef& def, const json& r, int depth) {
    if (def.name == "consultoras") return r.contains("id") ? relationId(r["id"]) : std::nullopt;
    // The consultant who wrote the record owns it for good: a link to an id
    // that another consultant's record takes later must not hand it over.
    if (r.contains("__owner") && r["__owner"].is_number_integer()) return r["__owner"].get<long long>();
    if (r.contains("consultora") && !r["consultora"].is_null()) return relationId(r["consultora"]);
    if (r.contains("idConsultora") && r["idConsultora"].is_number_integer()) return r["idConsultora"].get<long long>();
    if (depth < 4) {
        for (const auto& rel : def.toOne) {
            const CollectionDef* target = collectionDef(rel.target);
            if (!target || target->access != Access::Owned || !r.contains(rel.field)) continue;
            const auto id = relationId(r[rel.field]);
            if (!id) continue;
            if (const json* t = store.get(rel.target, *id)) {
                if (auto o = ownerOf(store, *target, *t, depth + 1)) return o;
            }
        }
    }
    return std::nullopt;
}

bool linkShown(const Store& store, const CollectionDef& def, const json& record, const CollectionDef& targetDef,
               const json& target) {
    if (targetDef.access != Access::Owned) return true;
    return ownerOf(store, targetDef, target) == ownerOf(store, def, record);
}

json render(const Store& store, const CollectionDef& def, const json& r, bool top) {
    json out = json::object();
    if (r.contains("id")) out["id"] = r["id"];
    for (auto it = r.begin(); it != r.end(); ++it) {
        if (it.key().rfind("__", 0) == 0) continue;
        const ToOne* rel = def.relation(it.key());
        if (!rel) {
            out[it.key()] = *it;
            continue;
        }
        const auto id = relationId(*it);
        if (!id) {
            out[it.key()] = nullptr;
        } else if (!top || !rel->populate) {
            out[it.key()] = *id;
        } else if (const json* t = store.get(rel->target, *id);
                   t && linkShown(store, def, r, *collectionDef(rel->target), *t)) {
            out[it.key()] = render(store, *collectionDef(rel->target), *t, false);
        } else {
            // Points at a record that is gone, or at another consultant's.
            out[it.key()] = json::object();
        }
    }
    // Unset relations are answered as null, as the backend lists every relation.
    for (const auto& rel : def.toOne)
        if (!out.contains(rel.field)) out[rel.field] = nullptr;
    if (top) {
        for (const auto& m : def.toMany) {
            json list = json::array();
            const CollectionDef* src = collectionDef(m.source);
            for (const json* child : store.all(m.source)) {
                // A child planted by another consultant under this record is not listed.
                if (child->contains(m.fk) && relationId((*child)[m.fk]) == relationId(r["id"]) &&
                    linkShown(store, def, r, *src, *child))
                    list.push_back(render(store, *src, *child, false));
            }
            out[m.field] = std::move(list);
        }
    }
    return out;
}

}  // namespace devserver
