function f = column(r, spec, opts)
%COLUMN  korvane_fit for the one column opts.columns of r.
f = kv.fit.curves(r, opts.columns, spec, opts, {});
