/*
 * Adapts a ReVovovaClient to the TileCamera interface. Each query and command goes straight to the
 * client, which is held through a QPointer. Once the client has been deleted, queries return
 * default values (empty strings, false, null images, default StreamDetails) and commands do
 * nothing. The constructor relays the client's signals as TileCamera's signals, so tile code only
 * has to listen to TileCamera.
 */
#include "app/tile/client_tile_camera.h"

#include "camera/session/revovova_client.h"
#include "utils/sound_format.h"

// Each client signal is connected to the TileCamera signal of the same meaning, so the client's
// emissions are re-emitted by this object with the same arguments.
ClientTileCamera::ClientTileCamera(ReVovovaClient* client, QObject* parent) : TileCamera(parent), client_(client) {
    connect(client, &ReVovovaClient::nameChanged, this, &TileCamera::nameChanged);
    connect(client, &ReVovovaClient::powerStateChanged, this, &TileCamera::powerStateChanged);
    connect(client, &ReVovovaClient::onlineStateChanged, this, &TileCamera::onlineStateChanged);
    connect(client, &ReVovovaClient::played, this, &TileCamera::played);
    connect(client, &ReVovovaClient::timeLineReady, this, &TileCamera::timeLineReady);
    connect(client, &ReVovovaClient::audioPlayed, this, &TileCamera::audioPlayed);
    connect(client, &ReVovovaClient::audioStopped, this, &TileCamera::audioStopped);
    connect(client, &ReVovovaClient::audioUnavailable, this, &TileCamera::audioUnavailable);
    connect(client, &ReVovovaClient::pincodeEnabled, this, &TileCamera::pincodeEnabled);
    connect(client, &ReVovovaClient::playStopped, this, &TileCamera::playStopped);
    connect(client, &ReVovovaClient::failed, this, &TileCamera::failed);
}

QString ClientTileCamera::did() const {
    // client_ becomes null once the client is deleted, so every method checks it before use.
    if (!client_) return {};
    return client_->did();
}
QString ClientTileCamera::name() const {
    if (!client_) return {};
    return client_->name();
}
bool ClientTileCamera::isOnline() const {
    // In the bool queries, {} is false: a client that is gone reads as offline, powered off,
    // without pin and without motor.
    if (!client_) return {};
    return client_->isOnline();
}
bool ClientTileCamera::isPowerOn() const {
    if (!client_) return {};
    return client_->isPowerOn();
}
bool ClientTileCamera::isPincodeEnabled() const {
    if (!client_) return {};
    return client_->isPincodeEnabled();
}
bool ClientTileCamera::supportsMotor() const {
    if (!client_) return {};
    return client_->supportsMotor();
}
bool ClientTileCamera::isNewGeneration() const {
    if (!client_) return {};
    return client_->usesNesk();
}

void ClientTileCamera::play(VideoQuality quality, bool open_audio, const QString& pincode) {
    if (!client_) return;
    // The client takes the quality as an int, converted here with toInt.
    client_->play(toInt(quality), open_audio, pincode);
}
void ClientTileCamera::stopPlay() {
    if (!client_) return;
    client_->stopPlay();
}
void ClientTileCamera::playAudio() {
    if (!client_) return;
    client_->playAudio();
}
void ClientTileCamera::stopAudio(bool notify) {
    if (!client_) return;
    client_->stopAudio(notify);
}
void ClientTileCamera::setVideoQuality(VideoQuality quality) {
    if (!client_) return;
    client_->setVideoQuality(toInt(quality));
}
void ClientTileCamera::setVideoFrameSize(int width, int height) {
    if (!client_) return;
    client_->setVideoFrameSize(width, height);
}
void ClientTileCamera::setPreferred(bool preferred) {
    if (!client_) return;
    client_->setPreferred(preferred);
}
void ClientTileCamera::showVideo(bool show) {
    if (!client_) return;
    client_->showVideo(show);
}
void ClientTileCamera::sleep() {
    if (!client_) return;
    client_->sleep();
}
void ClientTileCamera::wakeUp() {
    if (!client_) return;
    client_->wakeUp();
}
void ClientTileCamera::checkPowerOnce() {
    if (!client_) return;
    client_->checkPowerOnce();
}
void ClientTileCamera::controlMotor(int direction) {
    if (!client_) return;
    client_->controlMotor(direction);
}
void ClientTileCamera::setPlayTime(int startTime, int offsetTime, int endTime) {
    if (!client_) return;
    client_->setPlayTime(startTime, offsetTime, endTime);
}
void ClientTileCamera::setStartTimelineAfterPlay(bool start) {
    if (!client_) return;
    client_->setStartTimelineAfterPlay(start);
}
// info and speed are filled in by the client; when the client is gone, a null image is returned
// and they are left untouched.
QImage ClientTileCamera::getCurrentFrame(FrameInfo* info, bool want_speed, int* speed) {
    if (!client_) return {};
    return client_->getCurrentFrame(info, want_speed, speed);
}

void ClientTileCamera::requestFullPicture() {
    if (!client_) return;
    client_->requestFullPicture();
}

QImage ClientTileCamera::takeFullPicture() {
    if (!client_) return {};
    return client_->takeFullPicture();
}

void ClientTileCamera::setClipInput(std::shared_ptr<ClipInput> input) {
    // Without a client, the input is dropped and released when this call returns.
    if (client_) client_->setClipInput(std::move(input));
}

int ClientTileCamera::audioSampleRate() const {
    // Without a client, the base class's rate applies. With one, the device profile is passed only
    // when getDeviceProfile reports it as known; otherwise nullptr is passed, leaving soundFormat
    // to go by the model alone.
    if (!client_) return TileCamera::audioSampleRate();
    DeviceProfile profile;
    const bool known = client_->getDeviceProfile(&profile);
    return soundFormat(client_->model(), known ? &profile : nullptr).sampleRate;
}

StreamDetails ClientTileCamera::streamDetails() {
    if (!client_) return {};
    return client_->streamDetails();
}
