#pragma once

#include <QString>

// Where the IoT API requests go: the region's base address from the client
// configuration. Tests point it at a local server instead.
namespace CloudEndpoint {

// The override when one is set, else ClientConfig::apiBaseUrl().
QString apiBaseUrl();

// Test-only: replaces the base address for the rest of the run; an empty
// text returns to the configured one.
void setApiBaseUrlForTest(const QString& baseUrl);

}  // namespace CloudEndpoint
