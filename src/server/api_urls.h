#pragma once
#include <QString>

// The two back-office addresses that are not built from the API base URL.
class ApiUrls {
public:
    // The path segment that follows the server root in the API base URL.
    static constexpr const char* kApiPrefix = "api";

    // The server root: the API base URL without its trailing "/api"; the base
    // URL itself when it does not end that way.
    static QString _host();
    // The kitchen status read of the restaurant home.
    static QString kitchenStatus();
};
