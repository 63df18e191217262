#pragma once

class OrderScreenView;

// Connects the order screen's checkout to its views: the dialogs the
// checkout asks, the receipt, the cart sheet and the line steps' flash.
namespace checkoutwiring {
void wire(OrderScreenView* screen);
}
