/*
 * Reads and writes a user record. id, username and email must be present, the others may be empty;
 * the first bad field throws, so no half-read User comes back.
 */
#include "models/user.h"

using models::Json;
using models::jsonOf;
using models::JsonReader;

User User::fromJson(const Json& json) {
    const JsonReader r(json, "User");
    User u;
    u.id = r.reqInt("id");
    u.username = r.reqText("username");
    u.email = r.reqText("email");
    u.provider = r.optText("provider");
    u.confirmed = r.optBool("confirmed");
    u.blocked = r.optBool("blocked");
    // A bare id becomes a Consultora built by soloId, which toJson writes like a full one.
    u.consultora = r.optRelation<Consultora>("consultora", Consultora::fromJson, Consultora::soloId);
    return u;
}

Json User::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["username"] = jsonOf(username);
    j["email"] = jsonOf(email);
    j["provider"] = jsonOf(provider);
    j["confirmed"] = jsonOf(confirmed);
    j["blocked"] = jsonOf(blocked);
    j["consultora"] = consultora ? consultora->toJson() : Json(nullptr);
    return j;
}
