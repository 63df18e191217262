// The reverse address lookup for the demo: the sample delivery's position has
// an address; any other position in range is "Unable to geocode".
#include "routes_geocode.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {
// Answers a reverse lookup for one fixed position: the route checks the format and both
// coordinates through geocodeNumber, then returns either the sample address or an error body.
bool geocodeNumber(const std::string& text, double limit, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The end pointer must reach the terminator, so "12.9abc" is refused; isfinite refuses "nan"
    // and "inf", which strtod accepts.
    return end && *end == '\0' && std::isfinite(out) && std::fabs(out) <= limit;
}
}  // namespace

void registerGeocodeRoutes(httplib::Server& server)
{
    server.Get("/reverse", [](const httplib::Request& req, httplib::Response& res) {
        double lat = 0, lon = 0;
        if (req.get_param_value("format") != "json" || !geocodeNumber(req.get_param_value("lat"), 90, lat) ||
            !geocodeNumber(req.get_param_value("lon"), 180, lon)) {
            res.status = 400;
            res.set_content(R"({"error":"Parameter lat/lon invalid"})", "application/json");
            return;
        }
        nlohmann::ordered_json body;
        // Compared with a tolerance of 1e-6 degrees, so "12.93520" matches too.
        if (std::fabs(lat - 12.9352) < 1e-6 && std::fabs(lon - 77.6245) < 1e-6) {
            body = {{"place_id", 1},
                    {"lat", "12.9352"},
                    {"lon", "77.6245"},
                    {"display_name",
                     "80 Feet Road, Koramangala 4th Block, Koramangala, Bengaluru, Bangalore Urban, "
                     "Karnataka, 560034, India"}};
        } else {
            // A position without an address is still a normal reply; only malformed input gets the
            // 400.
            body = {{"error", "Unable to geocode"}};
        }
        res.set_content(body.dump(), "application/json");
    });
}
