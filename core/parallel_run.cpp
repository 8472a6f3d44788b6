// Cutting in chunks: workers that read, cut and write their own chunks, taking turns to write.
#include "core/parallel_run.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/cutting.h"
#include "core/line_reader.h"
#include "core/worker_group.h"

namespace quorvane {

namespace {

constexpr unsigned most_default_workers = 8;

unsigned usable_cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// A worker waiting for its turn learns that the run has stopped.
struct stopped {};

// A write to the output failed, told apart from a failed read of the input.
struct write_failed {
  file_error error;
};

class chunk_worker;

// What the workers share beside their group: the next chunk to take, whose turn it is to write,
// and the totals of the chunks written so far.
class chunk_run {
 public:
  chunk_run(const run_request& request, file_descriptor& in, std::uint64_t from, std::uint64_t size,
            output_file& out, const chunk_plan& plan)
      : request_(request),
        in_(in),
        from_(from),
        size_(size),
        out_(out),
        plan_(plan),
        chunks_((size - from + plan.chunk_size - 1) / plan.chunk_size),
        group_(request.interrupt) {}

  chunked_stream run(const std::function<void(std::uint64_t)>& progress);

 private:
  friend class chunk_worker;

  // Waits until every chunk before `chunk` is written; throws `stopped` when the run ends first.
  void wait_for_turn(std::uint64_t chunk);

  const run_request& request_;
  file_descriptor& in_;
  const std::uint64_t from_;  // where the first chunk starts
  const std::uint64_t size_;
  output_file& out_;
  const chunk_plan plan_;
  const std::uint64_t chunks_;
  worker_group group_;

  std::atomic<std::uint64_t> next_chunk_{0};
  // Falls once a line has stayed out of the preview; it never rises again.
  std::atomic<bool> preview_open_{true};

  std::mutex mutex_;
  // Waited on with the group's stop token, so that a stop wakes every waiting worker.
  std::condition_variable_any turn_changed_;
  // Guarded by mutex_.
  std::uint64_t turn_ = 0;  // the chunk whose output goes next
  // The chunks written so far: written by the holder of the turn, before it passes the turn.
  std::uint64_t output_size_ = 0;
  std::int64_t written_ = 0;
  std::int64_t shown_ = 0;
  std::vector<std::string> preview_;
  line_counts counts_;
};

// One worker: its cutter and buffers, reused from chunk to chunk.
class chunk_worker final : public byte_sink {
 public:
  explicit chunk_worker(chunk_run& run)
      : run_(run),
        cutter_(run.request_.fields, cut_options_of(run.request_), *this,
                run.plan_.output_capacity),
        reader_(range_options_of(cutter_, run.request_, run.plan_.chunk_size)) {}

  // Takes chunks until none is left or the run stops.
  void work();

  // The cutter's output, written on this worker's turn; a full buffer before the end of the
  // chunk waits for the turn and keeps it.
  void write(const char* data, std::size_t size) override {
    if (!holding_turn_) take_turn();
    bool whole = false;
    try {
      whole = run_.out_.write(data, size, run_.request_.interrupt);
    } catch (const file_error& e) {
      throw write_failed{e};
    }
    // The interrupt flag stopped the write: the run ends as interrupted.
    if (!whole) {
      run_.group_.stop();
      throw stopped{};
    }
  }

  std::size_t carry_high_water() const { return cutter_.carry_high_water(); }

 private:
  void take_turn() {
    run_.wait_for_turn(chunk_);
    holding_turn_ = true;
  }
  void cut_chunk();
  // Adds the chunk's counts to the run's totals and hands the turn to the next chunk.
  void pass_turn(bool previewing, const line_counts& counts);

  chunk_run& run_;
  line_cutter cutter_;
  range_reader reader_;
  std::uint64_t chunk_ = 0;
  bool holding_turn_ = false;
};

void chunk_run::wait_for_turn(std::uint64_t chunk) {
  std::unique_lock lock(mutex_);
  if (!turn_changed_.wait(lock, group_.stop_token(), [&] { return turn_ == chunk; }))
    throw stopped{};
}

void chunk_worker::work() {
  try {
    while (!run_.group_.stopping()) {
      chunk_ = run_.next_chunk_.fetch_add(1);
      if (chunk_ >= run_.chunks_) break;
      holding_turn_ = false;
      cut_chunk();
    }
  } catch (const stopped&) {
  }
}

void chunk_worker::cut_chunk() {
  // While the preview is open, a chunk's lines may enter it: the chunk waits for the chunks
  // before it, then cuts knowing the output size and line count so far. Only the first chunks
  // of a run do so, since the preview ends after 65500 bytes of output.
  bool previewing = false;
  if (run_.preview_open_) {
    take_turn();
    previewing = run_.preview_open_;
  }
  if (previewing) {
    cutter_.restart(run_.output_size_, run_.written_, true);
    // The name line goes out with the first chunk's lines, in one write.
    if (chunk_ == 0 && run_.request_.names_wanted) cutter_.write_names();
  } else {
    cutter_.restart(0, 0, false);
  }

  const std::uint64_t start = run_.from_ + chunk_ * run_.plan_.chunk_size;
  const byte_range range{start, std::min<std::uint64_t>(start + run_.plan_.chunk_size, run_.size_)};
  const std::optional<line_counts> counts =
      cut_range(run_.in_, range, reader_, cutter_, [this](std::uint64_t bytes) {
        run_.group_.add_done(bytes);
        return !run_.group_.stopping();
      });
  if (!counts) throw stopped{};
  if (!holding_turn_) take_turn();
  pass_turn(previewing, *counts);
}

void chunk_worker::pass_turn(bool previewing, const line_counts& counts) {
  {
    std::lock_guard lock(run_.mutex_);
    if (previewing) {
      run_.output_size_ = cutter_.output_size();
      run_.written_ = cutter_.written();
      run_.shown_ = cutter_.shown();
      std::vector<std::string>& lines = cutter_.preview();
      run_.preview_.insert(run_.preview_.end(), std::make_move_iterator(lines.begin()),
                           std::make_move_iterator(lines.end()));
      lines.clear();
      if (!cutter_.previewing()) run_.preview_open_ = false;
    } else {
      run_.output_size_ += cutter_.output_size();
      run_.written_ += cutter_.written();
    }
    run_.counts_.column = counts.column;
    run_.counts_.append(counts);
    run_.turn_ = chunk_ + 1;
    holding_turn_ = false;
  }
  run_.turn_changed_.notify_all();
}

chunked_stream chunk_run::run(const std::function<void(std::uint64_t)>& progress) {
  chunked_stream result;
  std::vector<std::unique_ptr<chunk_worker>> workers;
  for (unsigned i = 0; i < plan_.workers; ++i)
    workers.push_back(std::make_unique<chunk_worker>(*this));

  try {
    const bool whole = group_.run(
        plan_.workers, [&workers](unsigned i) { workers[i]->work(); }, progress);
    result.whole = whole && turn_ == chunks_;
  } catch (const write_failed& f) {
    result.write_error = f.error;
  } catch (const file_error& e) {
    result.read_error = e;
  } catch (const broken_pipe&) {
    result.whole = true;
    result.reader_gone = true;
  }
  for (auto& w : workers)
    result.carry_high_water = std::max(result.carry_high_water, w->carry_high_water());
  result.preview = std::move(preview_);
  result.written = written_;
  result.shown = shown_;
  result.counts = counts_;
  return result;
}

}  // namespace

chunk_plan plan_chunks(unsigned jobs, std::uint64_t input_size, std::size_t chunk_size,
                       std::size_t output_capacity) {
  chunk_plan plan;
  plan.workers = jobs != 0 ? jobs : std::min(usable_cores(), most_default_workers);
  plan.chunk_size = chunk_size != 0     ? chunk_size
                    : plan.workers <= 4 ? std::size_t{1} << 20
                                        : std::size_t{512} << 10;
  plan.output_capacity =
      output_capacity != 0 ? output_capacity : plan.chunk_size + plan.chunk_size / 4;
  const std::uint64_t chunks = (input_size + plan.chunk_size - 1) / plan.chunk_size;
  plan.workers = static_cast<unsigned>(std::min<std::uint64_t>(plan.workers, chunks));
  return plan;
}

chunked_stream cut_in_chunks(const run_request& request, file_descriptor& in, std::uint64_t from,
                             std::uint64_t size, output_file& out, const chunk_plan& plan,
                             const std::function<void(std::uint64_t)>& progress) {
  chunk_run run(request, in, from, size, out, plan);
  return run.run(progress);
}

}  // namespace quorvane
