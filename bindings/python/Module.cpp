// palvick._core: the façade (Facade.h) for Python. Arrays come in as numpy arrays without
// a copy when they are C-contiguous float64 or float32 (any other array is copied to
// float64 first, by numpy); results are new float64 arrays that Python owns. The GIL is
// released while the core computes: the messages object below takes it back briefly to
// call the progress callback and to see whether Ctrl-C was pressed.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "bindings/python/Facade.h"
#include "platform/Exceptions.h"
#include "request/Options.h"

namespace py = pybind11;

namespace palvick::facade {

namespace {

// The core's messages, notes, progress and cancel for one call from Python. Called from
// the computing thread with the GIL released; each Python call takes the GIL for itself.
class PythonMessages final : public IMessages {
 public:
  // Holds the caller's progress callable, or None, for as long as this object lives. None is valid
  // and simply turns ReportProgress off.
  explicit PythonMessages(py::object progress) : progress_(std::move(progress)) {}
  ~PythonMessages() override {
    // Dropping a Python reference needs the GIL, and the reference has to go inside this scope: as
    // a plain member it would be released after the body, when the acquire has already ended.
    // Taking the GIL again on a thread that holds it is allowed.
    py::gil_scoped_acquire gil;
    progress_ = py::object();
  }

  // Touches no Python object, so it works with or without the GIL: the core calls it while
  // computing, and Run and read_grid call it afterwards to add the text of a caught exception.
  // Finish turns the collected messages into one exception.
  void ShowMessage(const std::string& text) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(text);
  }
  // Notes are kept apart from messages because they do not fail the call: Finish hands them on as
  // warnings, while a single message makes it raise.
  void ShowNote(const std::string& text) override {
    std::lock_guard lock(mutex_);
    notes_.push_back(text);
  }
  void ReportProgress(std::uint64_t done, std::uint64_t total) override {
    // Comparing with None only looks at the pointer and stopped_ is atomic, so this early return
    // costs neither the mutex nor the GIL. Once a stop is recorded the callback is not called
    // again.
    if (progress_.is_none() || stopped_) {
      return;
    }
    // The callback at most every few milliseconds, and always at the end.
    const auto now = std::chrono::steady_clock::now();
    // The mutex comes first and the GIL second, here and in CancelRequested. Finish holds the GIL
    // and then takes the mutex, so it may only be called once no computing thread uses this object
    // any more. The mutex stays held during the callback, so other threads that report or show a
    // message wait for it to return.
    std::lock_guard lock(mutex_);
    // With done 5 of 10 and 3 ms since the last call this returns, as 3 < 20. With done 10 of 10
    // the interval is not looked at and the callback runs.
    if (done < total && now - lastProgress_ < kProgressInterval) {
      return;
    }
    // Stores the time taken before the lock, so time spent waiting for the mutex or inside the
    // callback counts towards the next interval.
    lastProgress_ = now;
    py::gil_scoped_acquire gil;
    try {
      // The callback's return value is ignored: it can end the run only by raising. A Python
      // exception must not travel through the core, so it is caught here and kept by Stop until
      // Finish can throw it.
      progress_(done, total);
    } catch (py::error_already_set& error) {
      Stop(error);
    }
  }
  // Answers from the atomic flag where it can, and asks the interpreter about signals at most once
  // per interval, since that needs the GIL. It returns true after Ctrl-C and also after an
  // exception in the progress callback, as both go through Stop.
  bool CancelRequested() override {
    if (stopped_) {
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (now - lastSignalCheck_ < kSignalInterval) {
      // Reads the flag again instead of returning false, because another thread may have set it
      // while this one waited for the mutex.
      return stopped_;
    }
    lastSignalCheck_ = now;
    py::gil_scoped_acquire gil;
    // Ctrl-C sets a flag the interpreter's handler turns into KeyboardInterrupt here.
    if (PyErr_CheckSignals() != 0) {
      // Constructing this object takes the raised exception out of the interpreter's error
      // indicator, so that none is left set when the GIL is given back. It is valid only when an
      // error is set, which the nonzero result above guarantees.
      py::error_already_set error;
      Stop(error);
    }
    return stopped_;
  }

  // After the call, with the GIL held: the notes as warnings, then a cancel's exception
  // or the messages as palvick.Error.
  void Finish(bool completed, const py::object& errorType, const py::object& noteType) {
    // Both lists are swapped out under the lock and used after it, so the mutex is not held while
    // Python code runs below.
    std::vector<std::string> notes;
    std::vector<std::string> messages;
    {
      std::lock_guard lock(mutex_);
      notes.swap(notes_);
      messages.swap(messages_);
    }
    // Notes come first so that they are reported even when the call then fails. An exception
    // raised by warn_notes itself leaves Finish here, before the checks below.
    if (!notes.empty()) {
      // Told at the user's line, past the package's own frames.
      py::module_::import("palvick._grids").attr("warn_notes")(notes, noteType);
    }
    // A stored exception goes ahead of the messages: after Ctrl-C the user gets KeyboardInterrupt
    // and not palvick.Error, whatever the core said while it was stopping.
    if (pending_) {
      std::optional<py::error_already_set> error = std::move(pending_);
      // Moving from an optional leaves it engaged with a moved-from value, so it is emptied
      // explicitly.
      pending_.reset();
      throw *error;
    }
    // Messages raise even if the computation returned true. They are joined one to a line: "a" and
    // "b" give "a\nb", with no newline at either end.
    if (!messages.empty()) {
      std::string text;
      for (const std::string& message : messages) {
        text.append(text.empty() ? "" : "\n").append(message);
      }
      PyErr_SetString(errorType.ptr(), text.c_str());
      throw py::error_already_set();
    }
    // Reached when the core returned false without a message and without a stop. It keeps such a
    // run from passing as a success with an output array that may be only partly filled.
    if (!completed) {
      PyErr_SetString(errorType.ptr(), "The run did not complete");
      throw py::error_already_set();
    }
  }

 private:
  static constexpr std::chrono::milliseconds kProgressInterval{20};
  static constexpr std::chrono::milliseconds kSignalInterval{20};

  // Called with both the mutex and the GIL held. Only the first exception is kept, so a later
  // Ctrl-C does not replace the callback's own error. The flag is set after the exception is
  // stored.
  void Stop(py::error_already_set& error) {
    if (!pending_) {
      pending_.emplace(std::move(error));
    }
    stopped_ = true;
  }

  // Replaced only in the destructor, so it is read without the mutex; calling it needs the GIL.
  py::object progress_;
  // Guards the two lists, the two time points and the writes to pending_. It is not recursive, so
  // nothing that runs under it may call back into this object.
  std::mutex mutex_;
  std::vector<std::string> messages_;
  std::vector<std::string> notes_;
  std::optional<py::error_already_set> pending_;
  // Atomic because ReportProgress and CancelRequested read it before they take the mutex. It goes
  // from false to true once and is not reset, so one object serves one call.
  std::atomic<bool> stopped_{false};
  std::chrono::steady_clock::time_point lastProgress_{};
  std::chrono::steady_clock::time_point lastSignalCheck_{};
};

// Importing again returns the module the interpreter already has. Looking it up at each use avoids
// a static Python object that would outlive the interpreter. Callers need the GIL.
py::object Module() { return py::module_::import("palvick._core"); }

// A grid argument: None, or a 2-D C-contiguous float64 or float32 array of ny x nx.
struct ArrayArg {
  // Owns the memory that values points into, be it the caller's array or a converted copy. The two
  // must stay together for as long as the core reads the values.
  py::array array;
  Values values;
};

// Checks one grid against the shape set by the heights and gives a view of it. None returns the
// default ArrayArg, which is how an absent layer, mask or anomaly reaches the core. The name is
// used only in error texts.
ArrayArg TakeArray(const py::object& object, const char* name, std::size_t ny, std::size_t nx) {
  ArrayArg arg;
  if (object.is_none()) {
    return arg;
  }
  // On failure ensure clears the Python error and returns an empty handle, hence the test and the
  // exception raised here.
  py::array array = py::array::ensure(object);
  if (!array) {
    throw py::type_error(std::string(name) + " must be an array of numbers");
  }
  const bool contiguous = (array.flags() & py::array::c_style) != 0;
  // Both conditions matter, because the core gets a bare pointer and a count, without strides. A
  // float32 array sliced as a[::2] is not contiguous, so it takes the other branch and becomes a
  // float64 copy.
  if (py::isinstance<py::array_t<float>>(array) && contiguous) {
    arg.array = array;
    // The flag tells the core how to read the untyped pointer: true for float32 here, false for
    // float64 below. It must match the array's real element type.
    arg.values = Values{array.data(), true, static_cast<std::size_t>(array.size())};
  } else {
    // Any other kind of array is copied to float64 once; a C-contiguous float64 is not.
    py::array_t<double, py::array::c_style | py::array::forcecast> wide(array);
    // Keeps a possible copy alive after wide goes out of scope; without this the pointer set on
    // the next line would dangle.
    arg.array = wide;
    arg.values = Values{wide.data(), false, static_cast<std::size_t>(wide.size())};
  }
  // The number of dimensions is tested first because shape(0) and shape(1) throw when the axis
  // does not exist. The order is rows, then columns: for ny 3 and nx 4 a (4, 3) array is refused
  // although it has the same 12 elements.
  if (arg.array.ndim() != 2 || static_cast<std::size_t>(arg.array.shape(0)) != ny ||
      static_cast<std::size_t>(arg.array.shape(1)) != nx) {
    throw py::value_error(std::string(name) + " must be a 2-D array of the heights' " +
                          std::to_string(ny) + " x " + std::to_string(nx) + " nodes");
  }
  return arg;
}

// The heights, layers and mask of a call, kept alive while it runs.
struct ColumnArgs {
  ArrayArg heights;
  ArrayArg ice;
  ArrayArg sediments;
  ArrayArg mask;
  // Its Values point into the arrays above, so the whole struct has to live until the core
  // returns. The bindings keep it as a local variable across Run. Moving the struct is fine, as
  // the numpy buffers stay where they are.
  Columns columns;
};

// The heights set ny and nx, and every other grid must match them. Spacings are passed on
// unchecked; callers that work without them give 0.0.
ColumnArgs TakeColumns(const py::object& heights, double dx, double dy, const py::object& ice,
                       const py::object& sediments, const py::object& mask) {
  ColumnArgs args;
  py::array h = py::array::ensure(heights);
  // The dimensions are checked before the shape is read below. This also refuses None for the
  // heights, which numpy turns into an array of no dimensions, so that TakeArray does not treat
  // them as absent.
  if (!h || h.ndim() != 2) {
    throw py::value_error("topography must be a 2-D array");
  }
  const auto ny = static_cast<std::size_t>(h.shape(0));
  const auto nx = static_cast<std::size_t>(h.shape(1));
  args.heights = TakeArray(h, "topography", ny, nx);
  // A layer is an array or one thickness for every column.
  const auto layer = [&](const py::object& object, const char* name, ArrayArg& arg,
                         LayerValues& values) {
    // A Python number sets only the constant and leaves the grid at its default: ice=500 gives
    // constant 500.0 and no array. Python's bool is an int and numpy's float64 is a float, so both
    // pass too. A numpy float32 scalar does not, and fails in TakeArray for having no dimensions.
    if (py::isinstance<py::float_>(object) || py::isinstance<py::int_>(object)) {
      values.constant = object.cast<double>();
      return;
    }
    arg = TakeArray(object, name, ny, nx);
    values.grid = arg.values;
  };
  layer(ice, "ice", args.ice, args.columns.ice);
  layer(sediments, "sediments", args.sediments, args.columns.sediments);
  args.mask = TakeArray(mask, "mask", ny, nx);
  args.columns.nx = nx;
  args.columns.ny = ny;
  args.columns.dx = dx;
  args.columns.dy = dy;
  args.columns.heights = args.heights.values;
  args.columns.mask = args.mask.values;
  return args;
}

// A grid in degrees the regional operators project: (lon0, lat0, dlon, dlat, crs_wkt) of
// its origin node and spacings, or None for a grid on a plane in metres.
void TakeDegrees(const py::object& degrees, Columns& columns) {
  if (degrees.is_none()) {
    return;
  }
  // Needs exactly five items of these types; anything else makes the cast throw. The node counts
  // come from columns, so this must run after TakeColumns has filled nx and ny.
  const auto [lon0, lat0, dlon, dlat, crs] =
      degrees.cast<std::tuple<double, double, double, double, std::string>>();
  columns.inDegrees = true;
  columns.degrees = spectral::DegreeGrid{columns.nx, columns.ny, lon0, lat0, dlon, dlat, 0.0, crs};
}

// Turns a model's name into its kind. An unknown name raises ValueError with the known names,
// separated by commas, built from the core's own table so that the text follows it.
ModelKind KindOf(const std::string& name) {
  const std::optional<ModelKind> kind = FindModel(name);
  if (!kind) {
    std::string names;
    for (const ModelDescription& model : Models()) {
      names.append(names.empty() ? "" : ", ").append(model.name);
    }
    throw py::value_error("model '" + name + "' is none of " + names);
  }
  return *kind;
}

Quantity QuantityOf(const std::string& name) {
  const std::optional<Quantity> quantity = FindQuantity(name);
  if (!quantity) {
    throw py::value_error("quantity '" + name + "' is none of " + QuantityNames());
  }
  return *quantity;
}

// Runs compute with the GIL released, turning the core's exceptions into palvick.Error.
template <typename F>
void Run(PythonMessages& messages, F&& compute) {
  // The core's exceptions are caught while the GIL is still released, so only their text is kept.
  // The Python exception is made later, in Finish, with the GIL held. Exceptions of other types
  // pass through, and the release object takes the GIL back on the way out.
  bool completed = false;
  std::string failure;
  {
    py::gil_scoped_release release;
    try {
      completed = compute();
    } catch (const Exception& error) {
      failure = error.Message();
    } catch (const std::invalid_argument& error) {
      failure = error.what();
    } catch (const std::bad_alloc&) {
      failure = kGridTooBig;
    }
  }
  const py::object core = Module();
  if (!failure.empty()) {
    // Added after whatever the core had already shown, so the user sees those messages first and
    // the reason for the failure last. Finish still prefers a pending Ctrl-C or callback error.
    messages.ShowMessage(failure);
  }
  messages.Finish(completed, core.attr("Error"), core.attr("Note"));
}

// The elements are not initialised; the core has to fill them. An array from here is returned only
// after Run has come back without throwing, so Python does not see it after a failure.
py::array_t<double> NewGrid(std::size_t ny, std::size_t nx) {
  return py::array_t<double>({static_cast<py::ssize_t>(ny), static_cast<py::ssize_t>(nx)});
}

// Must be called with the GIL held and before Run, since it asks numpy for the data pointer. The
// span is valid only while the array lives.
std::span<double> Span(py::array_t<double>& array) {
  return {array.mutable_data(), static_cast<std::size_t>(array.size())};
}

// What read returns; a setting the core refuses (std::invalid_argument, or a core
// Exception) raised as palvick.Error with the core's words.
template <typename Read>
auto AsModuleError(const Read& read) {
  // Runs with the GIL held, as it sets a Python error directly. pybind11's value_error derives
  // from std::runtime_error, so a ValueError thrown inside read, such as KindOf's, passes these
  // handlers unchanged and stays a ValueError.
  try {
    return read();
  } catch (const std::invalid_argument& error) {
    PyErr_SetString(Module().attr("Error").ptr(), error.what());
    throw py::error_already_set();
  } catch (const Exception& error) {
    PyErr_SetString(Module().attr("Error").ptr(), error.Message().c_str());
    throw py::error_already_set();
  }
}

// Gathers the scalar settings into the core's setup and lets MakeSetup judge them before any array
// is allocated for the result. Local models pass 0.0 and an empty padding for the plate's
// settings.
ModelSetup SetupOf(const std::string& model, double depthComp, double rho, double delrho,
                   double water, double iceDensity, std::optional<double> sedimentDensity,
                   double teMetres, double young, double poisson, double gravity,
                   const std::string& padding, bool sediments) {
  LayerDensities densities;
  densities.water = water;
  densities.ice = iceDensity;
  // Without a given density the default in LayerDensities stays.
  if (sedimentDensity) {
    densities.sediments = *sedimentDensity;
  }
  return AsModuleError([&] {
    return MakeSetup(KindOf(model), depthComp, rho, delrho, densities, teMetres, young, poisson,
                     gravity, padding, sediments);
  });
}

// Tells MakeSetup whether the call has a sediment layer: None, 0 and 0.0 say no, 250 says yes. An
// array says yes without its values being read, so one full of zeros still counts as a layer.
bool HasSediments(const py::object& sediments) {
  if (sediments.is_none()) {
    return false;
  }
  if (py::isinstance<py::float_>(sediments) || py::isinstance<py::int_>(sediments)) {
    return sediments.cast<double>() != 0.0;
  }
  return true;
}

}  // namespace

}  // namespace palvick::facade

PYBIND11_MODULE(_core, m) {
  using namespace palvick;
  using namespace palvick::facade;
  m.doc() = "The core of Palvick: column models, regional operators, grid readers and writers. "
            "Units are the core's (g/cm3, metres, levels positive up, mGal); the palvick "
            "package takes SI units and xarray grids over it.";
  // PyErr_NewExceptionWithDoc returns a new reference, so it is stolen and not borrowed; borrowing
  // would leak a count. The base is RuntimeError, so callers may catch either. The attribute must
  // keep the name "Error", because Run, read_grid and AsModuleError look it up by that name.
  py::object error = py::reinterpret_steal<py::object>(
      PyErr_NewExceptionWithDoc("palvick.Error", "A message of the core: the run did not complete.",
                                PyExc_RuntimeError, nullptr));
  m.attr("Error") = error;
  // Derived from UserWarning so that Python's warning filters can select it. Finish receives it as
  // the category for the notes.
  py::object note = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "palvick.Note", "A note of the core on a completed run (an approximation's accuracy, a "
      "setting taken as assumed).", PyExc_UserWarning, nullptr));
  m.attr("Note") = note;
  m.attr("version") = PALVICK_VERSION;
  m.attr("mean_radius_wgs84") = global::kMeanRadiusWgs84;

  m.def("options", [] {
    py::list rows;
    for (const Option& option : Options()) {
      py::dict row;
      row["name"] = std::string(option.name);
      row["unit"] = std::string(option.unit);
      row["default_text"] = std::string(option.defaultText);
      // Both arms are wrapped as py::object because the conditional needs one common type. An
      // option without a numeric default gives None here and still has its default_text.
      row["default"] = option.defaultValue ? py::object(py::float_(*option.defaultValue))
                                           : py::object(py::none());
      row["help"] = std::string(option.help);
      row["value_form"] = std::string(option.valueForm);
      rows.append(row);
    }
    return rows;
  }, "The core's table of options: name, unit, default (number and text), help.");

  m.def(
      "from_si",
      [](const std::string& option, const std::string& parameter, double value) {
        return AsModuleError([&] { return FromSi(option, parameter, value); });
      },
      py::arg("option"), py::arg("parameter"), py::arg("value"),
      "A number given in SI units for an option of the table, in the option's unit, "
      "checked by the option's doubt.");

  m.def(
      "check_by_table",
      [](const std::string& option, const std::string& parameter, const std::string& text) {
        AsModuleError([&] { CheckByTable(option, parameter, text); });
      },
      py::arg("option"), py::arg("parameter"), py::arg("text"),
      "Reads text as the table reads the option; palvick.Error with the table's reason.");

  // Text that the parser does not accept gives 0 and raises nothing, so the caller has to tell 0
  // from a real size.
  m.def("memory_bytes",
        [](const std::string& text) { return ParseMemorySize(text).value_or(0); },
        py::arg("text"), "A size such as 512M or 2G in bytes, as --memory reads it (0: none).");

  m.def("quantity_info", [](const std::string& model, const std::string& quantity) {
    // The quantity is resolved before the model, so if both names are wrong the error is about the
    // quantity.
    const Quantity q = QuantityOf(quantity);
    return py::make_tuple(TitleOf(KindOf(model), q), UnitsOf(q));
  }, py::arg("model"), py::arg("quantity"), "The title and unit of a quantity under a model.");

  m.def(
      "column_model",
      [](py::object heights, const std::string& model, const std::string& quantity,
         double depthComp, double rho, double delrho, double water, py::object ice,
         double iceDensity, py::object sediments, std::optional<double> sedimentDensity,
         py::object mask, py::object progress) {
        // The spacings are 0.0 because a local model treats each column by itself.
        ColumnArgs args = TakeColumns(heights, 0.0, 0.0, ice, sediments, mask);
        const ModelSetup setup = SetupOf(model, depthComp, rho, delrho, water, iceDensity,
                                         sedimentDensity, 0.0, 0.0, 0.0, 0.0, "",
                                         HasSediments(sediments));
        const Quantity q = QuantityOf(quantity);
        // Gravity quantities are refused here even for models that compute them; they are served
        // by correction and sphere. The check comes before the output is allocated.
        if (!ModelComputes(setup.kind, q) || IsGravity(q)) {
          throw py::value_error("the " + model + " model's columns give no " + quantity);
        }
        py::array_t<double> out = NewGrid(args.columns.ny, args.columns.nx);
        std::span<double> values = Span(out);
        // One object per call: it holds this call's messages, stop flag and timers. It is a local
        // of the binding, so it is destroyed with the GIL held and after Run has finished with it.
        PythonMessages messages(progress);
        Run(messages, [&] { return LocalQuantity(args.columns, setup, q, values, messages); });
        return out;
      },
      py::arg("heights"), py::arg("model"), py::arg("quantity"), py::arg("depth_comp"),
      py::arg("rho"), py::arg("delrho"), py::arg("water_density"), py::arg("ice"),
      py::arg("ice_density"), py::arg("sediments"), py::arg("sediment_density"), py::arg("mask"),
      py::arg("progress"),
      "One quantity of every column of a local model (core units).");

  m.def(
      "flexure",
      [](py::object heights, double dx, double dy, bool depth, double depthComp, double rho,
         double delrho, double water, py::object ice, double iceDensity, py::object sediments,
         std::optional<double> sedimentDensity, py::object mask, double teMetres, double young,
         double poisson, double gravity, const std::string& padding, py::object degrees,
         py::object progress) {
        ColumnArgs args = TakeColumns(heights, dx, dy, ice, sediments, mask);
        // Follows TakeColumns because it copies the node counts. With degrees of None the grid
        // keeps dx and dy in metres.
        TakeDegrees(degrees, args.columns);
        const ModelSetup setup =
            SetupOf("flexure", depthComp, rho, delrho, water, iceDensity, sedimentDensity,
                    teMetres, young, poisson, gravity, padding, HasSediments(sediments));
        py::array_t<double> out = NewGrid(args.columns.ny, args.columns.nx);
        std::span<double> values = Span(out);
        PythonMessages messages(progress);
        Run(messages,
            [&] { return FlexuralQuantity(args.columns, setup, depth, values, messages); });
        return out;
      },
      py::arg("heights"), py::arg("dx"), py::arg("dy"), py::arg("depth"), py::arg("depth_comp"),
      py::arg("rho"), py::arg("delrho"), py::arg("water_density"), py::arg("ice"),
      py::arg("ice_density"), py::arg("sediments"), py::arg("sediment_density"), py::arg("mask"),
      py::arg("te"), py::arg("young"), py::arg("poisson"), py::arg("gravity"),
      py::arg("padding"), py::arg("degrees"), py::arg("progress"),
      "The flexural root (or its level) of the columns' loads (core units, te in metres).");

  m.def(
      "correction",
      [](py::object heights, double dx, double dy, const std::string& model, double depthComp,
         double rho, double delrho, double water, py::object ice, double iceDensity,
         py::object sediments, std::optional<double> sedimentDensity, py::object mask,
         double teMetres, double young, double poisson, double gravity,
         const std::string& padding, const std::string& method, const std::string& termsText,
         double observationHeight, py::object bouguer, py::object degrees, py::object progress) {
        ColumnArgs args = TakeColumns(heights, dx, dy, ice, sediments, mask);
        TakeDegrees(degrees, args.columns);
        const ModelSetup setup =
            SetupOf(model, depthComp, rho, delrho, water, iceDensity, sedimentDensity, teMetres,
                    young, poisson, gravity, padding, HasSediments(sediments));
        // The number of terms is read, and a bad text refused, even when the method is prisms.
        const int terms = AsModuleError([&] { return TermsOf(termsText); });
        GravityMethod gravityMethod = GravityMethod::kSeries;
        if (method == "prisms") {
          gravityMethod = GravityMethod::kPrisms;
        } else if (method != "series") {
          throw py::value_error("method must be series or prisms, not '" + method + "'");
        }
        // None gives empty values, and the result is then the correction itself; an array gives
        // the residual of that anomaly. The variable must outlive Run, which reads through its
        // pointer.
        const ArrayArg anomaly =
            TakeArray(bouguer, "bouguer", args.columns.ny, args.columns.nx);
        py::array_t<double> out = NewGrid(args.columns.ny, args.columns.nx);
        std::span<double> values = Span(out);
        PythonMessages messages(progress);
        Run(messages, [&] {
          return Correction(args.columns, setup, gravityMethod, terms, observationHeight,
                            anomaly.values, values, messages);
        });
        return out;
      },
      py::arg("heights"), py::arg("dx"), py::arg("dy"), py::arg("model"), py::arg("depth_comp"),
      py::arg("rho"), py::arg("delrho"), py::arg("water_density"), py::arg("ice"),
      py::arg("ice_density"), py::arg("sediments"), py::arg("sediment_density"), py::arg("mask"),
      py::arg("te"), py::arg("young"), py::arg("poisson"), py::arg("gravity"),
      py::arg("padding"), py::arg("method"), py::arg("terms"), py::arg("observation_height"),
      py::arg("bouguer"), py::arg("degrees"), py::arg("progress"),
      "The isostatic correction (mGal) of a model's masses, or the residual of a Bouguer "
      "anomaly (core units).");

  m.def("flat_plate_refuses",
        [](std::size_t nlon, std::size_t nlat, double lon0, double lat0, double dlon, double dlat,
           bool pixel) {
          // A short check on the geometry alone, so it runs with the GIL held and without a
          // messages object.
          return FlatPlateRefuses(spectral::DegreeGrid{nlon, nlat, lon0, lat0, dlon, dlat, 0.0, ""}, pixel);
        },
        py::arg("nlon"), py::arg("nlat"), py::arg("lon0"), py::arg("lat0"), py::arg("dlon"),
        py::arg("dlat"), py::arg("pixel"),
        "True for a grid in degrees a flat plate cannot stand for (the sphere's under auto).");

  m.def(
      "sphere",
      [](py::object heights, const std::string& model, const std::string& output, double depthComp,
         double rho, double delrho, double water, py::object ice, double iceDensity,
         py::object sediments, std::optional<double> sedimentDensity, py::object mask,
         double teMetres, double young, double poisson, double gravity,
         const std::string& termsText,
         double observationHeight, py::object bouguer, py::object degrees, bool pixel,
         double radius, bool sphericalBalance, std::uint64_t memoryBytes, py::object progress) {
        // The spacings in metres are left at 0.0, as the grid's spacing comes through degrees.
        ColumnArgs args = TakeColumns(heights, 0.0, 0.0, ice, sediments, mask);
        TakeDegrees(degrees, args.columns);
        const ModelSetup setup =
            SetupOf(model, depthComp, rho, delrho, water, iceDensity, sedimentDensity, teMetres,
                    young, poisson, gravity, "symmetric", HasSediments(sediments));
        const int terms = AsModuleError([&] { return TermsOf(termsText); });
        // Starts as the correction, so the chain below only has to change it for root and depth
        // and to refuse any other name.
        SphereOutput which = SphereOutput::kCorrection;
        if (output == "root") {
          which = SphereOutput::kRoot;
        } else if (output == "depth") {
          which = SphereOutput::kDepth;
        } else if (output != "correction") {
          throw py::value_error("output must be root, depth or correction, not '" + output + "'");
        }
        SphereSetup sphere;
        sphere.radius = radius;
        sphere.pixel = pixel;
        sphere.sphericalBalance = sphericalBalance;
        sphere.terms = terms;
        sphere.observationHeight = observationHeight;
        sphere.memoryBytes = memoryBytes;
        const ArrayArg anomaly = TakeArray(bouguer, "bouguer", args.columns.ny, args.columns.nx);
        py::array_t<double> out = NewGrid(args.columns.ny, args.columns.nx);
        std::span<double> values = Span(out);
        PythonMessages messages(progress);
        Run(messages, [&] {
          return OnSphere(args.columns, setup, sphere, which, anomaly.values, values, messages);
        });
        return out;
      },
      py::arg("heights"), py::arg("model"), py::arg("output"), py::arg("depth_comp"),
      py::arg("rho"), py::arg("delrho"), py::arg("water_density"), py::arg("ice"),
      py::arg("ice_density"), py::arg("sediments"), py::arg("sediment_density"), py::arg("mask"),
      py::arg("te"), py::arg("young"), py::arg("poisson"), py::arg("gravity"), py::arg("terms"),
      py::arg("observation_height"), py::arg("bouguer"), py::arg("degrees"), py::arg("pixel"),
      py::arg("radius"), py::arg("spherical_balance"), py::arg("memory_bytes"), py::arg("progress"),
      "A model of a grid in degrees on the sphere: the root, its level or the correction "
      "(mGal; the residual with bouguer), core units, radius in metres.");

  m.def(
      "read_grid",
      [](const std::string& path, int band, const std::string& variable, bool lengths,
         py::object progress) {
        // Follows the same steps as Run but does not use it, because the GIL is needed halfway:
        // the array can be allocated only after the file's geometry is known.
        PythonMessages messages(progress);
        py::array_t<float> values;
        GridGeometry geometry;
        bool completed = false;
        std::string failure;
        {
          py::gil_scoped_release release;
          try {
            std::unique_ptr<IGridSource> source =
                OpenGrid(path, band, variable, lengths, messages);
            // A null source leaves completed false, so Finish raises with the messages shown by
            // OpenGrid, or with its general text if there were none.
            if (source != nullptr) {
              geometry = source->Geometry();
              float* memory = nullptr;
              {
                // Creating the array and replacing the empty one both need the GIL. The pointer is
                // taken in the same scope, and the core then fills the memory without the GIL.
                // That works because values keeps the array alive and no Python code has a
                // reference to it yet.
                py::gil_scoped_acquire gil;
                values = py::array_t<float>({static_cast<py::ssize_t>(geometry.nrow),
                                             static_cast<py::ssize_t>(geometry.ncol)});
                memory = values.mutable_data();
              }
              completed = ReadSource(*source, {memory, geometry.Nodes()}, messages);
            }
          } catch (const Exception& error) {
            // Broader than in Run: any std::exception becomes palvick.Error here, including a
            // failed numpy allocation above. The core's own type comes first, as its text is read
            // through Message().
            failure = error.Message();
          } catch (const std::exception& error) {
            failure = error.what();
          }
        }
        if (!failure.empty()) {
          messages.ShowMessage(failure);
        }
        // Throws on any failure, so the dictionary below is filled only from a geometry that was
        // really read.
        messages.Finish(completed, Module().attr("Error"), Module().attr("Note"));
        py::dict g;
        g["xmin"] = geometry.xmin;
        g["ymin"] = geometry.ymin;
        g["dx"] = geometry.dx;
        g["dy"] = geometry.dy;
        g["rotation"] = geometry.rotation;
        g["pixel_registered"] = geometry.pixelRegistered;
        g["crs_wkt"] = geometry.coordinateSystem;
        g["xy_unit"] = geometry.xyUnit;
        g["format"] = geometry.formatName;
        return py::make_tuple(values, g);
      },
      py::arg("path"), py::arg("band"), py::arg("variable"), py::arg("lengths"),
      py::arg("progress"),
      "A grid file's values (float32, NaN blank, rows from the smallest y) and geometry.");

  m.def(
      "flat_earth",
      [](std::size_t nlon, std::size_t nlat, double lon0, double lat0, double dlon, double dlat,
         const std::string& crs) {
        // None as the progress callable: the object serves here only to carry the note and any
        // message.
        PythonMessages messages{py::none()};
        double dx = 0.0;
        double dy = 0.0;
        bool fits = false;
        // A false result makes Finish throw, so the initial spacings of 0.0 are not returned to
        // Python as if they were an answer.
        Run(messages, [&] {
          fits = FlatEarthSpacing(nlon, nlat, lon0, lat0, dlon, dlat, crs, dx, dy, messages);
          return fits;
        });
        return py::make_tuple(dx, dy);
      },
      py::arg("nlon"), py::arg("nlat"), py::arg("lon0"), py::arg("lat0"), py::arg("dlon"),
      py::arg("dlat"), py::arg("crs_wkt"),
      "The spacings in metres of a grid in degrees on the flat-earth scale (with its note).");

  m.def(
      "resample",
      [](py::object values, py::tuple from, py::tuple to) {
        // Reads (ncol, nrow, xmin, ymin, dx, dy), columns first, whereas array shapes are rows
        // first. The casts to 32 bits throw on a negative or too large count.
        const auto geometry = [](const py::tuple& g) {
          GridGeometry geometry;
          geometry.ncol = g[0].cast<std::uint32_t>();
          geometry.nrow = g[1].cast<std::uint32_t>();
          geometry.xmin = g[2].cast<double>();
          geometry.ymin = g[3].cast<double>();
          geometry.dx = g[4].cast<double>();
          geometry.dy = g[5].cast<double>();
          if (!UsableGeometry(geometry)) {
            throw py::value_error("a grid's nodes must have finite positions and spacings above 0");
          }
          return geometry;
        };
        const GridGeometry source = geometry(from);
        const GridGeometry target = geometry(to);
        const ArrayArg grid = TakeArray(values, "layer", source.nrow, source.ncol);
        py::array_t<float> out({static_cast<py::ssize_t>(target.nrow),
                                static_cast<py::ssize_t>(target.ncol)});
        // Pointer and size are taken while the GIL is held; below it the core sees only this span
        // and the view in grid.
        std::span<float> into{out.mutable_data(), target.Nodes()};
        // Resample gets no messages object, so there is no progress, no Ctrl-C and no notes here.
        // Its exception's text is kept and raised once the GIL is back.
        std::string failure;
        {
          py::gil_scoped_release release;
          try {
            Resample(grid.values, source, target, into);
          } catch (const Exception& error) {
            failure = error.Message();
          }
        }
        if (!failure.empty()) {
          PyErr_SetString(Module().attr("Error").ptr(), failure.c_str());
          throw py::error_already_set();
        }
        return out;
      },
      py::arg("values"), py::arg("from_nodes"), py::arg("to_nodes"),
      "A grid of from_nodes (ncol, nrow, xmin, ymin, dx, dy) read bilinearly at to_nodes, "
      "as the command line's --resample does (float32, NaN blank).");

  m.def("write_formats", &WriteFormatNames, "The grid formats the core writes.");
  m.def("format_chosen_by", &FormatChosenBy, py::arg("path"),
        "The grid format a file name's extension chooses (empty for none).");

  m.def(
      "write_grid",
      [](const std::string& path, const std::string& format, py::object values, double xmin,
         double ymin, double dx, double dy, bool pixelRegistered, const std::string& crsWkt,
         const std::string& xyUnit, const std::string& quantity, const std::string& units,
         const std::string& settings, py::object progress) {
        py::array array = py::array::ensure(values);
        if (!array || array.ndim() != 2) {
          throw py::value_error("the grid must be a 2-D array");
        }
        const auto ny = static_cast<std::size_t>(array.shape(0));
        const auto nx = static_cast<std::size_t>(array.shape(1));
        // The shape passed in is the array's own, so this call is here for the conversion to a
        // contiguous float32 or float64.
        const ArrayArg grid = TakeArray(array, "values", ny, nx);
        GridGeometry geometry;
        geometry.ncol = static_cast<std::uint32_t>(nx);
        geometry.nrow = static_cast<std::uint32_t>(ny);
        // Compares after narrowing to find counts that do not fit in 32 bits: 4294967297 columns
        // would become 1, which differs from nx and is refused instead of writing a wrong grid.
        if (geometry.ncol != nx || geometry.nrow != ny) {
          throw py::value_error("the grid has more nodes a side than a grid file holds");
        }
        geometry.xmin = xmin;
        geometry.ymin = ymin;
        geometry.dx = dx;
        geometry.dy = dy;
        geometry.pixelRegistered = pixelRegistered;
        geometry.coordinateSystem = crsWkt;
        geometry.xyUnit = xyUnit;
        // Checked before the writer is called, so a bad geometry raises ValueError without the
        // path being touched.
        if (!UsableGeometry(geometry)) {
          throw py::value_error("the grid's nodes must have finite positions and spacings above 0");
        }
        PythonMessages messages(progress);
        // There is nothing to return: success is the absence of an exception, and a false result
        // from the writer becomes palvick.Error in Finish.
        Run(messages, [&] {
          return WriteGridFile(path, format, geometry, grid.values, quantity, units, settings,
                               messages);
        });
      },
      py::arg("path"), py::arg("format"), py::arg("values"), py::arg("xmin"), py::arg("ymin"),
      py::arg("dx"), py::arg("dy"), py::arg("pixel_registered"), py::arg("crs_wkt"),
      py::arg("xy_unit"), py::arg("quantity"), py::arg("units"), py::arg("settings"),
      py::arg("progress"),
      "Writes a grid through the core's writer, atomically as the command line does.");
}
