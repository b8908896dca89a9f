function f = fit_column(r, spec, opts)
%FIT_COLUMN  korvane_fit for the one column opts.columns of r.
f = fit_curves(r, opts.columns, spec, opts, {});
