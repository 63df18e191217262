#pragma once
namespace httplib {
class Server;
}
class Shop;
// The app-order actions of the table board: reject, ready, the kitchen's
// "received" mark and the app dine-in payment confirmation. Each changes the
// sample order so that the next live-tables poll shows it.
void registerAppOrderRoutes(httplib::Server& server, Shop& shop);
