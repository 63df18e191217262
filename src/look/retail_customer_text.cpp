#include "look/retail_customer_text.h"

#include "offline/retail_customer.h"

QString retailCustomerName(const Json& customer) { return RetailCustomer::fromJson(customer).name; }

QString retailCustomerMobile(const Json& customer) { return RetailCustomer::fromJson(customer).mobile; }

QString retailCustomerVillage(const Json& customer) { return RetailCustomer::fromJson(customer).village; }

QString retailCustomerSubline(const Json& customer) { return RetailCustomer::fromJson(customer).subline(); }
