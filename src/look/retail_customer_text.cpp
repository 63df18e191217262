/*
 * Gives the display texts of a customer record by handing it to RetailCustomer; only the subline
 * needs the whole record parsed first.
 */
#include "look/retail_customer_text.h"

#include "offline/retail_customer.h"

QString retailCustomerName(const Json& customer) { return RetailCustomer::nameOf(customer); }

QString retailCustomerMobile(const Json& customer) { return RetailCustomer::mobileOf(customer); }

QString retailCustomerVillage(const Json& customer) { return RetailCustomer::villageOf(customer); }

QString retailCustomerSubline(const Json& customer) { return RetailCustomer::fromJson(customer).subline(); }
