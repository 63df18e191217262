#pragma once
namespace httplib {
class Server;
}
// GET /reverse on the stand-in's own port: the reverse address lookup the
// table board makes for a delivery order's position (POS_GEOCODE_URL points here).
void registerGeocodeRoutes(httplib::Server& server);
