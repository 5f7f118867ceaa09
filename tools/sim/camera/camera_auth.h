#pragma once

// The camera's check of the account and password a client starts its AV
// channel with. An encrypted camera takes only the JSON account
// {"account":"admin","public_key":<64 hex digits>,"sign":<base64>}, verifies
// "sign" as the cloud's signature over "public_key" and agrees the stream
// key with crypto_box_beforenm(client public key, camera secret key). A camera
// without encryption takes the plain account name (or the JSON form, whose
// key fields it ignores).

#include <QByteArray>

#include <string>

#include "frame_cipher.h"

class SimKeys;

namespace simcam {

struct AuthResult {
    int code = 0;  // 0, or the refusal code of the AV start (iotc_api.h)
    bool haveKey = false;
    StreamKey key{};
};

AuthResult checkAccount(const std::string& account, const std::string& password, const std::string& expectedPassword,
                        bool encrypted, const SimKeys& keys, const QByteArray& deviceSecretKey);

}  // namespace simcam
