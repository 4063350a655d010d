// The collections: list, count, one, create, update, delete, with the query
// grammar and ownership (a consultant reaches only her own records).
#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "devserver/crypto.h"
#include "devserver/routes.h"

namespace devserver {

namespace {

const char* const kCollections =
    "consultoras|clientes|referidos|tareas|empresas|facturas|items|abonos|productos|inventarios|costos|"
    "item-costos|ordens|categorias|subcategorias|ciudads|cuentas|parametros|auditorias|phone-confirmation-codes";

bool visible(const Store& store, const CollectionDef& def, const json& r, const Caller& c) {
    if (def.access == Access::ByAccount)
        return !r.contains("__user") || relationId(r["__user"]) == relationId(c.user["id"]);
    if (def.access != Access::Owned) return true;
    if (def.name == "consultoras")
        return r.contains("idUsuario") && relationId(r["idUsuario"]) == relationId(c.user["id"]);
    return c.consultoraId && ownerOf(store, def, r) == c.consultoraId;
}

// A record names no consultant but the caller's own, in any collection: a
// name is what the backend files it under.
bool namesOnlyHers(const json& r, const Caller& c) {
    for (const char* key : {"consultora", "idConsultora"}) {
        const auto it = r.find(key);
        if (it == r.end() || it->is_null()) continue;
        const auto id = relationId(*it);
        if (!id || id != c.consultoraId) return false;
    }
    return true;
}

bool writable(const Store& store, const CollectionDef& def, const json& r, const Caller& c) {
    if (def.name != "consultoras" && !namesOnlyHers(r, c)) return false;
    if (def.access != Access::Owned) return true;
    if (def.name == "consultoras") return visible(store, def, r, c);
    if (!c.consultoraId) return false;
    for (const auto& rel : def.toOne) {
        const CollectionDef* target = collectionDef(rel.target);
        if (!target || target->access != Access::Owned || !r.contains(rel.field)) continue;
        const auto id = relationId(r[rel.field]);
        const json* t = id ? store.get(rel.target, *id) : nullptr;
        if (t && !visible(store, *target, *t, c)) return false;
    }
    return ownerOf(store, def, r) == c.consultoraId;
}

// Catalogue, cities, parameters: read by everyone, written by the maker's
// staff only. The one change a consultant makes is the country price of a
// product: a body with just "mxn", "pen" or "precio", a number.
bool sharedWriteAllowed(const CollectionDef& def, const char* method, const json& body) {
    if (def.access != Access::Shared && def.access != Access::PublicRead) return true;
    if (def.name != "productos" || std::string(method) != "PUT" || !body.is_object() || body.size() != 1) return false;
    const auto it = body.begin();
    return (it.key() == "mxn" || it.key() == "pen" || it.key() == "precio") && it->is_number();
}

void sendQueryError(httplib::Response& res, const QueryError& e) {
    if (e.status == 500) return sendServerError(res);
    sendJson(res, e.status, {{"statusCode", e.status}, {"error", "Bad Request"}, {"message", e.message}});
}

// Whether `field` is a column of the collection: records keep no schema, so a
// field is known when the collection names it (relations, timestamps,
// defaults) or some stored record of it carries it; in an empty collection
// every field passes.
bool isColumn(const Store& store, const CollectionDef& def, const std::string& field) {
    static const char* const kServerKept[] = {"id",           "created_at", "updated_at",
                                              "published_at", "createdAt",  "updatedAt"};
    for (const char* k : kServerKept)
        if (field == k) return true;
    if (def.relation(field) || def.many(field)) return true;
    for (const auto& [name, _] : def.defaults)
        if (name == field) return true;
    // In an empty collection nothing tells its columns apart.
    return store.size(def.name) == 0 || store.anyHas(def.name, field);
}

// "_sort" on a field that is not a column makes the backend's database fail.
bool sortsOnColumns(const Store& store, const CollectionDef& def, const ListQuery& q) {
    for (const SortKey& k : q.sort) {
        const CollectionDef* at = &def;
        for (size_t i = 0; i < k.path.size(); ++i) {
            if (!at || !isColumn(store, *at, k.path[i])) return false;
            const ToOne* rel = at->relation(k.path[i]);
            at = rel ? collectionDef(rel->target) : nullptr;
            if (!rel && i + 1 < k.path.size()) return false;  // a plain column has no fields
        }
    }
    return true;
}

// Sets each field of `changes` on `record`, by a hash of its keys: a body of
// very many fields costs their number, not its square, under the lock.
void mergeFields(json& record, json changes) {
    auto& fields = static_cast<json::object_t::Container&>(record.get_ref<json::object_t&>());
    fields.reserve(fields.size() + changes.size());  // no reallocation: the keys below stay put
    std::unordered_map<std::string_view, size_t> at;
    for (size_t i = 0; i < fields.size(); ++i) at.emplace(fields[i].first, i);
    for (auto& [key, value] : changes.get_ref<json::object_t&>()) {
        if (const auto it = at.find(key); it != at.end()) {
            fields[it->second].second = std::move(value);
        } else {
            fields.emplace_back(key, std::move(value));
            at.emplace(fields.back().first, fields.size() - 1);
        }
    }
}

// A write's list relation ("items", "abonos") is the whole set of children,
// as a real server takes it. Read and checked before anything is stored, so
// that a refusal changes nothing.
struct ChildSet {
    const ToMany* rel;
    std::vector<long long> ids;
};

// A child written whole before it has an id: an object without one.
bool unsavedChild(const json& entry) {
    if (!entry.is_object()) return false;
    const auto id = entry.find("id");
    return id == entry.end() || id->is_null();
}

// nullopt when a listed child is another consultant's (refused as a link is);
// throws InvalidField for a list, or an entry that is neither an id, an id
// object nor an unsaved child ("abc", "1e999", an id no record can have).
std::optional<std::vector<ChildSet>> childSets(const Store& store, const CollectionDef& def, const json& body,
                                               const Caller& c) {
    std::vector<ChildSet> sets;
    for (const ToMany& m : def.toMany) {
        const auto it = body.find(m.field);
        if (it == body.end()) continue;  // left out: the children stay as they are
        if (!it->is_array() && !it->is_null()) throw InvalidField(m.field);
        ChildSet set{&m, {}};
        const CollectionDef& src = *collectionDef(m.source);
        if (it->is_array())
            for (const json& entry : *it) {
                const auto id = relationId(entry);
                if (!id && !unsavedChild(entry)) throw InvalidField(m.field);
                if (!id) continue;  // a child not yet saved: nothing to attach
                const json* child = store.get(m.source, *id);
                if (!child) continue;  // nothing to attach, as the backend ignores it
                if (!visible(store, src, *child, c)) return std::nullopt;
                set.ids.push_back(*id);
            }
        sets.push_back(std::move(set));
    }
    return sets;
}

// A copy of a child whose parent changes, keeping who owns it: ownership may
// have come through that parent.
json keepingOwner(const Store& store, const CollectionDef& def, const json& child) {
    json copy = child;
    if (!copy.contains("__owner"))
        if (const auto owner = ownerOf(store, def, child)) copy["__owner"] = *owner;
    return copy;
}

// Detaches her children that the lists leave out and attaches the listed ones.
void replaceChildren(Store& store, long long parentId, const std::vector<ChildSet>& sets, const Caller& c) {
    for (const ChildSet& set : sets) {
        const ToMany& m = *set.rel;
        const CollectionDef& src = *collectionDef(m.source);
        std::vector<json> changed;
        for (const json* child : store.childrenOf(m.source, m.fk, parentId)) {
            const long long id = (*child)["id"].get<long long>();
            if (std::find(set.ids.begin(), set.ids.end(), id) != set.ids.end()) continue;
            // A child planted by another consultant is not hers to detach.
            if (!visible(store, src, *child, c)) continue;
            json copy = touch(keepingOwner(store, src, *child));
            copy[m.fk] = nullptr;
            changed.push_back(std::move(copy));
        }
        for (const long long id : set.ids) {
            const json* child = store.get(m.source, id);
            if (!child || relationId(child->value(m.fk, json(nullptr))) == parentId) continue;
            json copy = touch(keepingOwner(store, src, *child));
            copy[m.fk] = parentId;
            changed.push_back(std::move(copy));
        }
        for (json& child : changed) store.put(m.source, std::move(child));
    }
}

// A record's answer, sent as the text it is rendered to: read back as JSON
// first, a record of very many fields would hold the lock for their square.
void sendRecord(httplib::Response& res, const Store& store, const CollectionDef& def, const json& record) {
    std::string text;
    renderText(text, store, def, record);
    res.status = 200;
    res.set_content("", "application/json; charset=utf-8");
    res.body = std::move(text);
}

void listRoute(DevServer& s, const CollectionDef& def, const Caller* c, const httplib::Request& req,
               httplib::Response& res, bool count) {
    Store& store = Routes::store(s);
    ListQuery q;
    try {
        q = parseListQuery(parseQueryString(rawQuery(req)));
    } catch (const QueryError& e) {
        return sendQueryError(res, e);
    }
    if (!sortsOnColumns(store, def, q)) return sendServerError(res);
    // Without "_sort", the order of the table, as a database without ORDER BY
    // answers: a record written last comes last.
    std::function<bool(const json&)> shown;
    if (c) shown = [&store, &def, c](const json& r) { return visible(store, def, r, *c); };
    std::vector<const json*> found;
    try {
        found = findRows(store, def, q, !count, shown);
    } catch (const QueryError& e) {
        return sendQueryError(res, e);
    }
    if (count) {
        res.status = 200;
        res.set_content(std::to_string(found.size()), "application/json; charset=utf-8");
        return;
    }
    // A two-year list is tens of megabytes: sent from the text kept per
    // record, a slice at a time, after the lock is let go (the store keeps
    // what the answer points at until it is sent).
    struct Sending {
        AnswerText text;
        std::string slice;
    };
    auto sending = std::make_shared<Sending>(Sending{renderList(store, def, found), {}});
    const size_t length = sending->text.size();
    store.holdMemos();
    res.status = 200;
    res.set_content_provider(
        length, "application/json; charset=utf-8",
        [sending](size_t offset, size_t left, httplib::DataSink& sink) {
            constexpr size_t kSlice = 256 << 10;
            sending->slice.resize(std::min(left, kSlice));
            const size_t n = sending->text.read(offset, sending->slice.data(), sending->slice.size());
            return n > 0 && sink.write(sending->slice.data(), n);
        },
        [&s](bool) {
            std::lock_guard lock(Routes::dataMutex(s));
            Routes::store(s).releaseMemos();
        });
}

}  // namespace

void Routes::installCollections(DevServer& s) {
    auto& http = *s.http_;
    const auto route = [&s](Fn fn) {
        return Routes::wrap(s, "backend", true, [&s, fn](auto& req, auto& res) {
            std::lock_guard lock(Routes::dataMutex(s));
            fn(req, res);
        });
    };

    // A write's body is read and turned into fields before the lock: a large
    // one holds up only its own client. What it finds wrong is answered
    // where the route checks it, after the sign-in.
    struct Written {
        std::optional<json> body;
        json changes;
        std::exception_ptr unreadable;  // nested too deep
        std::exception_ptr invalid;     // a field that cannot be stored
    };
    using WriteFn = std::function<void(const httplib::Request&, httplib::Response&, Written&)>;
    const auto writeRoute = [&s](WriteFn fn) {
        return Routes::wrap(s, "backend", true, [&s, fn](auto& req, auto& res) {
            Written w;
            try {
                w.body = parseBody(req);
            } catch (const BodyTooDeep&) {
                w.unreadable = std::current_exception();
            }
            if (w.body && w.body->is_object()) {
                try {
                    w.changes = normalizeBody(*collectionDef(req.matches[1]), *w.body);
                } catch (const InvalidField&) {
                    w.invalid = std::current_exception();
                }
            }
            std::lock_guard lock(Routes::dataMutex(s));
            fn(req, res, w);
        });
    };

    const std::string coll = std::string("/(") + kCollections + ")";
    const auto caller = [&s](const CollectionDef& def, const httplib::Request& req, httplib::Response& res,
                             bool read) -> std::pair<bool, std::optional<Caller>> {
        if (read && def.access == Access::PublicRead && !req.has_header("Authorization")) return {true, std::nullopt};
        auto c = authenticate(s, req, res);
        return {c.has_value(), c};
    };

    http.Get(coll + "/count", route([&s, caller](const httplib::Request& req, httplib::Response& res) {
                 const CollectionDef& def = *collectionDef(req.matches[1]);
                 const auto [ok, c] = caller(def, req, res, true);
                 if (ok) listRoute(s, def, c ? &*c : nullptr, req, res, true);
             }));

    http.Get(coll + "/?", route([&s, caller](const httplib::Request& req, httplib::Response& res) {
                 const CollectionDef& def = *collectionDef(req.matches[1]);
                 const auto [ok, c] = caller(def, req, res, true);
                 if (ok) listRoute(s, def, c ? &*c : nullptr, req, res, false);
             }));

    http.Get(coll + "/([^/]+)", route([&s, caller](const httplib::Request& req, httplib::Response& res) {
                 const CollectionDef& def = *collectionDef(req.matches[1]);
                 const auto [ok, c] = caller(def, req, res, true);
                 if (!ok) return;
                 const auto id = idParam(req.matches[2]);
                 if (!id) return sendServerError(res);
                 const json* r = store(s).get(def.name, *id);
                 if (!r) return sendNotFound(res);
                 if (c && !visible(store(s), def, *r, *c)) return sendForbidden(res);
                 sendRecord(res, store(s), def, *r);
             }));

    http.Post(coll + "/?", writeRoute([&s](const httplib::Request& req, httplib::Response& res, Written& w) {
                  const CollectionDef& def = *collectionDef(req.matches[1]);
                  const auto c = authenticate(s, req, res);
                  if (!c) return;
                  if (w.unreadable) std::rethrow_exception(w.unreadable);
                  const auto& body = w.body;
                  if (!body || !body->is_object()) return sendBadBody(res);
                  if (!sharedWriteAllowed(def, "POST", *body)) return sendForbidden(res);
                  if (w.invalid) std::rethrow_exception(w.invalid);
                  json rec = std::move(w.changes);
                  applyDefaults(def, rec);
                  if (c->consultoraId && def.name != "consultoras") rec["__owner"] = *c->consultoraId;
                  if (def.access == Access::ByAccount) rec["__user"] = c->user["id"];
                  rec["__writer"] = c->user["id"];
                  if (!writable(store(s), def, rec, *c)) return sendForbidden(res);
                  const auto children = childSets(store(s), def, *body, *c);
                  if (!children) return sendForbidden(res);
                  const auto [creado, cambiado] = creationStamps();
                  rec["created_at"] = creado;
                  rec["updated_at"] = cambiado;
                  if (def.camelTimestamps) {
                      rec["createdAt"] = rec["created_at"];
                      rec["updatedAt"] = rec["updated_at"];
                  }
                  if (def.publishedAt && !rec.contains("published_at")) rec["published_at"] = rec["created_at"];
                  Store::Batch together(store(s));  // the record and its children's links
                  const long long id = store(s).put(def.name, std::move(rec))["id"].get<long long>();
                  replaceChildren(store(s), id, *children, *c);
                  together.commit();  // answered only once it is on disk
                  sendRecord(res, store(s), def, *store(s).get(def.name, id));
              }));

    http.Put(
        coll + "/([^/]+)", writeRoute([&s](const httplib::Request& req, httplib::Response& res, Written& w) {
            const CollectionDef& def = *collectionDef(req.matches[1]);
            const auto c = authenticate(s, req, res);
            if (!c) return;
            const auto id = idParam(req.matches[2]);
            if (!id) return sendServerError(res);
            const json* found = store(s).get(def.name, *id);
            if (!found)
                return sendJson(res, 404, {{"statusCode", 404}, {"error", "Not Found"}, {"message", "entry.notFound"}});
            if (!visible(store(s), def, *found, *c)) return sendForbidden(res);
            if (w.unreadable) std::rethrow_exception(w.unreadable);
            const auto& body = w.body;
            if (!body || !body->is_object()) return sendBadBody(res);
            if (!sharedWriteAllowed(def, "PUT", *body)) return sendForbidden(res);
            if (w.invalid) std::rethrow_exception(w.invalid);
            json rec = touch(*found);
            mergeFields(rec, std::move(w.changes));
            if (!writable(store(s), def, rec, *c)) return sendForbidden(res);
            // Hers for good, and counted on her account from now on.
            if (def.access == Access::Owned && def.name != "consultoras" && !rec.contains("__owner"))
                rec["__owner"] = *c->consultoraId;
            // The catalogue's price is the maker's, whoever changed it.
            if (def.access == Access::Owned || def.access == Access::ByAccount) rec["__writer"] = c->user["id"];
            const auto children = childSets(store(s), def, *body, *c);
            if (!children) return sendForbidden(res);
            if (def.camelTimestamps) rec["updatedAt"] = rec["updated_at"];
            Store::Batch together(store(s));  // the record and its children's links
            store(s).put(def.name, std::move(rec));
            replaceChildren(store(s), *id, *children, *c);
            together.commit();
            sendRecord(res, store(s), def, *store(s).get(def.name, *id));
        }));

    http.Delete(coll + "/([^/]+)", route([&s](const httplib::Request& req, httplib::Response& res) {
                    const CollectionDef& def = *collectionDef(req.matches[1]);
                    const auto c = authenticate(s, req, res);
                    if (!c) return;
                    const auto id = idParam(req.matches[2]);
                    if (!id) return sendServerError(res);
                    const json* found = store(s).get(def.name, *id);
                    if (!found) return sendNotFound(res);
                    if (!visible(store(s), def, *found, *c) || !sharedWriteAllowed(def, "DELETE", json()))
                        return sendForbidden(res);
                    std::string shown;
                    renderText(shown, store(s), def, *found);
                    // The backend clears the relations that pointed at a deleted record
                    // from its other side: a deleted stock row leaves its lots with
                    // "inventario" null.
                    std::vector<std::pair<std::string, json>> cleared;
                    for (const ToMany& m : def.toMany) {
                        for (const json* child : store(s).childrenOf(m.source, m.fk, *id)) {
                            json copy = keepingOwner(store(s), *collectionDef(m.source), *child);
                            copy[m.fk] = nullptr;
                            cleared.emplace_back(m.source, std::move(copy));
                        }
                    }
                    Store::Batch together(store(s));
                    store(s).remove(def.name, *id);
                    for (auto& [source, child] : cleared) store(s).put(source, std::move(child));
                    together.commit();
                    res.status = 200;
                    res.set_content("", "application/json; charset=utf-8");
                    res.body = std::move(shown);
                }));
}

}  // namespace devserver
