#pragma once

// Registers every named route of the application on the navigator.
void registerAppRoutes();
