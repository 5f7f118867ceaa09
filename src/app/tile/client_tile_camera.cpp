#include "app/tile/client_tile_camera.h"

#include "camera/session/revovova_client.h"

ClientTileCamera::ClientTileCamera(ReVovovaClient* client, QObject* parent) : TileCamera(parent), client_(client) {
    connect(client, &ReVovovaClient::nameChanged, this, &TileCamera::nameChanged);
    connect(client, &ReVovovaClient::powerStateChanged, this, &TileCamera::powerStateChanged);
    connect(client, &ReVovovaClient::onlineStateChanged, this, &TileCamera::onlineStateChanged);
    connect(client, &ReVovovaClient::played, this, &TileCamera::played);
    connect(client, &ReVovovaClient::timeLineReady, this, &TileCamera::timeLineReady);
    connect(client, &ReVovovaClient::audioPlayed, this, &TileCamera::audioPlayed);
    connect(client, &ReVovovaClient::audioStopped, this, &TileCamera::audioStopped);
    connect(client, &ReVovovaClient::playStopped, this, &TileCamera::playStopped);
    connect(client, &ReVovovaClient::failed, this, &TileCamera::failed);
}

QString ClientTileCamera::did() const {
    return client_->did();
}
QString ClientTileCamera::name() const {
    return client_->name();
}
bool ClientTileCamera::isOnline() const {
    return client_->isOnline();
}
bool ClientTileCamera::isPowerOn() const {
    return client_->isPowerOn();
}
bool ClientTileCamera::isPincodeEnabled() const {
    return client_->isPincodeEnabled();
}
bool ClientTileCamera::supportsMotor() const {
    return client_->supportsMotor();
}
bool ClientTileCamera::isNewGeneration() const {
    return client_->usesNesk();
}

void ClientTileCamera::play(int quality, bool open_audio, const QString& pincode) {
    client_->play(quality, open_audio, pincode);
}
void ClientTileCamera::stopPlay() {
    client_->stopPlay();
}
void ClientTileCamera::playAudio() {
    client_->playAudio();
}
void ClientTileCamera::stopAudio(bool notify) {
    client_->stopAudio(notify);
}
void ClientTileCamera::setVideoQuality(int quality) {
    client_->setVideoQuality(quality);
}
void ClientTileCamera::setVideoFrameSize(int width, int height) {
    client_->setVideoFrameSize(width, height);
}
void ClientTileCamera::showVideo(bool show) {
    client_->showVideo(show);
}
void ClientTileCamera::sleep() {
    client_->sleep();
}
void ClientTileCamera::wakeUp() {
    client_->wakeUp();
}
void ClientTileCamera::checkPowerOnce() {
    client_->checkPowerOnce();
}
void ClientTileCamera::controlMotor(int direction) {
    client_->controlMotor(direction);
}
void ClientTileCamera::setPlayTime(int startTime, int offsetTime, int endTime) {
    client_->setPlayTime(startTime, offsetTime, endTime);
}
void ClientTileCamera::setStartTimelineAfterPlay(bool start) {
    client_->setStartTimelineAfterPlay(start);
}
QImage ClientTileCamera::getCurrentFrame(FrameInfo* info, bool want_speed, int* speed) {
    return client_->getCurrentFrame(info, want_speed, speed);
}
