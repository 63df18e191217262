// Product pictures of the sample restaurant: a public list at
// /api/app/products/<owner id> and one small picture per product, drawn when
// first asked for (no picture files are kept in the sources). A product marked
// "no_picture" has none, so the demo shows the card's monogram too.
#include "shop.h"

#include <httplib.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kSide = 96;

void put16(std::string& b, uint16_t v)
{
    b.push_back(char(v & 0xFF));
    b.push_back(char(v >> 8));
}

void put32(std::string& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(char((v >> (8 * i)) & 0xFF));
}

// A 24-bit BMP: a diagonal two-colour gradient with a lighter disc, its
// colours drawn from the product id.
std::string drawPicture(long long id)
{
    const uint32_t seed = uint32_t(id) * 2654435761u;
    const int r0 = 80 + int(seed & 0x7F), g0 = 60 + int((seed >> 8) & 0x7F), b0 = 50 + int((seed >> 16) & 0x7F);
    const int rowBytes = (kSide * 3 + 3) & ~3;
    std::string b;
    b += "BM";
    put32(b, uint32_t(54 + rowBytes * kSide));
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, kSide);
    put32(b, kSide);
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);
    put32(b, uint32_t(rowBytes * kSide));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    for (int y = 0; y < kSide; ++y) {
        std::string row;
        for (int x = 0; x < kSide; ++x) {
            const int t = (x + y) * 255 / (2 * kSide);
            int r = (r0 * (255 - t) + 250 * t) / 255, g = (g0 * (255 - t) + 180 * t) / 255,
                bl = (b0 * (255 - t) + 60 * t) / 255;
            const int dx = x - kSide / 2, dy = y - kSide / 2;
            if (dx * dx + dy * dy < (kSide / 4) * (kSide / 4)) {
                r = (r + 255) / 2;
                g = (g + 245) / 2;
                bl = (bl + 230) / 2;
            }
            row.push_back(char(bl));
            row.push_back(char(g));
            row.push_back(char(r));
        }
        row.resize(size_t(rowBytes), '\0');
        b += row;
    }
    return b;
}

}  // namespace

void registerPictureRoutes(httplib::Server& server, Shop& shopData)
{
    Shop* s = &shopData;
    // Drawn on first request and kept (a generated menu has thousands).
    auto pictures = std::make_shared<std::map<long long, std::string>>();

    auto hasPicture = [](const Json& p) {
        return get(p, "id").is_number_integer() && get(p, "no_picture") != Json(true);
    };

    // Public: no token. Only the sample restaurant's owner (admin id 1) has pictures.
    server.Get(R"(/api/app/products/([^/]+))", [s, hasPicture](const httplib::Request& req, httplib::Response& res) {
        Json list = Json::array();
        if (req.matches[1] == "1") {
            Shop::Work work(*s, &res);
            const std::string base = "http://" + req.get_header_value("Host") + "/pictures/";
            for (const Json& p : s->books.view("restaurant", "products")) {
                const Json& id = get(p, "id");
                const bool has = hasPicture(p);
                list.push_back(
                    {{"id", id},
                     {"name", get(p, "name")},
                     {"detail", {{"image_url", has ? base + std::to_string(id.get<long long>()) + ".bmp" : " "}}}});
            }
        }
        sendJson(res, 200, {{"status", true}, {"products", list}});
    });

    server.Get(R"(/pictures/(\d+)\.bmp)",
               [s, pictures, hasPicture](const httplib::Request& req, httplib::Response& res) {
                   long long id = 0;
                   try {
                       id = std::stoll(req.matches[1]);
                   } catch (...) {
                       res.status = 404;
                       return;
                   }
                   Shop::Work work(*s, &res);
                   auto it = pictures->find(id);
                   if (it == pictures->end()) {
                       bool known = false;
                       for (const Json& p : s->books.view("restaurant", "products"))
                           if (hasPicture(p) && p["id"].get<long long>() == id) {
                               known = true;
                               break;
                           }
                       if (!known) {
                           res.status = 404;
                           return;
                       }
                       it = pictures->emplace(id, drawPicture(id)).first;
                   }
                   res.set_content(it->second, "image/bmp");
               });
}
