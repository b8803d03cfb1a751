/*
 * Hands port traffic to the owned board and mirrors the writes into the file's state; writes_
 * takes its board from file_, so file_ must be initialised before it.
 */
#include "bench/followed_board.h"

#include <utility>

namespace trimbench {

FollowedBoard::FollowedBoard(std::unique_ptr<Bus> board, BenchFile file)
    : board_(std::move(board)), file_(std::move(file)), writes_(file_.state().header.board) {}

void FollowedBoard::write(std::uint16_t port, std::uint8_t value) {
  board_->write(port, value);
  writes_.take(file_.state(), port, value);
}

std::uint8_t FollowedBoard::read(std::uint16_t port) {
  return board_->read(port);
}

}  // namespace trimbench
