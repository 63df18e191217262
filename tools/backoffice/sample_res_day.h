#pragma once
struct Shop;

// Adds to the restaurant sample shop's day (before serving) what its sales
// history shows: a second biller, a split payment short of the bill, a bill on
// account with money received against it, a voided delivery, an app order,
// and an expense and till cash of each biller.
void addSampleRestaurantDay(Shop& shop);
